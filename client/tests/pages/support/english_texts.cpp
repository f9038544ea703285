// Every test of these screens reads the English texts.

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace {

class EnglishTexts : public ::testing::Environment {
public:
    void SetUp() override { korvel::l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt}); }
};

const auto* const english = ::testing::AddGlobalTestEnvironment(new EnglishTexts);

} // namespace
