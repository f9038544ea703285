#pragma once

// Generic value tuples: the state container's selector values (several settings picked out of one record as
// one comparable value). Equal only with equal elements of the same types; the string form names the types:
// VM2<bool, int>(a: true, b: 3).

#include "models/generic_record.h"

namespace korvel {

template <class A, class B>
struct VM2 {
    A a{};
    B b{};

    static const auto& fields()
    {
        using Self = VM2;
        static constexpr auto list = std::make_tuple(KORVEL_FIELD(a), KORVEL_FIELD(b));
        return list;
    }
    static QString recordName() { return genericName<A, B>("VM2"); }
};

template <class A, class B, class C>
struct VM3 {
    A a{};
    B b{};
    C c{};

    static const auto& fields()
    {
        using Self = VM3;
        static constexpr auto list = std::make_tuple(KORVEL_FIELD(a), KORVEL_FIELD(b), KORVEL_FIELD(c));
        return list;
    }
    static QString recordName() { return genericName<A, B, C>("VM3"); }
};

template <class A, class B, class C, class D>
struct VM4 {
    A a{};
    B b{};
    C c{};
    D d{};

    static const auto& fields()
    {
        using Self = VM4;
        static constexpr auto list =
            std::make_tuple(KORVEL_FIELD(a), KORVEL_FIELD(b), KORVEL_FIELD(c), KORVEL_FIELD(d));
        return list;
    }
    static QString recordName() { return genericName<A, B, C, D>("VM4"); }
};

template <class A, class B, class C, class D, class E>
struct VM5 {
    A a{};
    B b{};
    C c{};
    D d{};
    E e{};

    static const auto& fields()
    {
        using Self = VM5;
        static constexpr auto list =
            std::make_tuple(KORVEL_FIELD(a), KORVEL_FIELD(b), KORVEL_FIELD(c), KORVEL_FIELD(d), KORVEL_FIELD(e));
        return list;
    }
    static QString recordName() { return genericName<A, B, C, D, E>("VM5"); }
};

} // namespace korvel
