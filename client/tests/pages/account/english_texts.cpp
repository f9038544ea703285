// Every account test reads the English texts: loaded once before the first test.

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace {

class EnglishTexts : public ::testing::Environment {
public:
    void SetUp() override { korvel::l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt}); }
};

[[maybe_unused]] ::testing::Environment* const kEnglishTexts = ::testing::AddGlobalTestEnvironment(new EnglishTexts);

} // namespace
