#pragma once

// A function held by a record field (a validator, a page builder, an action). Records compare it by identity:
// copies of one Callback are equal; two Callbacks made from separate functions never are, whatever they do.

#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace korvel {

template <class Sig>
class Callback {
public:
    Callback() = default;
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, Callback> && std::is_constructible_v<std::function<Sig>, F>)
    Callback(F&& fn) : _fn(std::make_shared<const std::function<Sig>>(std::forward<F>(fn))) {}

    explicit operator bool() const { return _fn && *_fn; }
    template <class... Args>
    decltype(auto) operator()(Args&&... args) const
    {
        return (*_fn)(std::forward<Args>(args)...);
    }

    const void* identity() const { return _fn.get(); }
    bool operator==(const Callback& other) const { return _fn == other._fn; }

private:
    std::shared_ptr<const std::function<Sig>> _fn;
};

template <class Sig>
QString korvelFormValue(const Callback<Sig>&)
{
    return QStringLiteral("Closure");
}
template <class Sig>
size_t korvelHashValue(const Callback<Sig>& fn)
{
    return std::hash<const void*>{}(fn.identity());
}

} // namespace korvel
