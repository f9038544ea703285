/*
 * Checks how functions are registered and looked up by a ModuleFunction key. The static assertions
 * fix at compile time which implementations a key accepts, and the test then registers one and
 * reads it back as a plain function pointer.
 */
#include "ui/web_module.h"

#include <gtest/gtest.h>

#include <QString>

namespace korvel::ui {
namespace {

// Whether implementation may be registered for function: a mismatch must not compile, not misbehave at a call.
template <class Signature, class Implementation>
constexpr bool registrable = requires(const ModuleFunction<Signature>& function, Implementation implementation)
{
    registerModuleFunction(function, implementation);
};

using Call = int(const QString& text);
int length(const QString& text) { return static_cast<int>(text.size()); }
int byValue(QString text) { return static_cast<int>(text.size()); }
long widened(const QString& text) { return text.size(); }

static_assert(registrable<Call, decltype(&length)>);
static_assert(registrable<Call, decltype([](const QString&) { return 0; })>);
// Both functions could be called with a QString and their results converted to int, yet they are
// refused: parameter and return types must match the signature exactly, since the pointer comes
// back as that very type.
static_assert(!registrable<Call, decltype(&byValue)>);
static_assert(!registrable<Call, decltype(&widened)>);
static_assert(!registrable<Call, decltype([](const QString&) { return 0L; })>);
static_assert(!registrable<Call, decltype([n = 1](const QString&) { return n; })>, "a capture has no function pointer");

TEST(ModuleFunctions, ARegisteredFunctionComesBackWithItsSignatureWithoutLoadingItsModule)
{
    constexpr ModuleFunction<Call> function{Module::editor, "test.length"};
    constexpr ModuleFunction<Call> unknown{Module::editor, "test.unknown"};
    // Order matters: the lookup gives null only while nothing is registered under this key.
    EXPECT_EQ(registeredModuleFunction(function), nullptr);
    registerModuleFunction(function, &length);
    int (*found)(const QString&) = registeredModuleFunction(function);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found(QStringLiteral("four")), 4);
    EXPECT_EQ(moduleFunction(function), found);
    EXPECT_EQ(registeredModuleFunction(unknown), nullptr);
}

} // namespace
} // namespace korvel::ui
