// Every commerce test reads the English texts, loaded once before the first test.

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace korvel::commerce::test {
namespace {

class EnglishTexts : public ::testing::Environment {
public:
    void SetUp() override { l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt}); }
};

[[maybe_unused]] ::testing::Environment* const kEnglishTexts = ::testing::AddGlobalTestEnvironment(new EnglishTexts);

} // namespace
} // namespace korvel::commerce::test
