// The home tests read their texts in English unless a test loads another language.

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace {

class EnglishTexts : public ::testing::Environment {
public:
    void SetUp() override { korvel::l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt}); }
};

const ::testing::Environment* const englishTexts = ::testing::AddGlobalTestEnvironment(new EnglishTexts);

} // namespace
