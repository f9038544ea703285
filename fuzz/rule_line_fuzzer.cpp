// Rule lines as users type them and subscriptions carry them: any line reads or is refused with a FormatError, and
// the line form the client writes settles after one reading.

#include "fuzz_support.h"

#include "base/errors.h"
#include "models/rule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using korvel::Rule;
    const QString line = korvel::fuzz::text(data, size);
    Rule rule;
    try {
        rule = Rule::parse(line, 1);
    } catch (const korvel::FormatError&) {
        return 0;
    }
    // The line form settles after one reading: what the client writes for the core reads back as itself.
    const QString written = Rule::parse(rule.rawValue(), 1).rawValue();
    KORVEL_FUZZ_CHECK(Rule::parse(written, 1).rawValue() == written);
    (void)rule.isInjectable();
    (void)rule.autoOrder(std::nullopt);
    return 0;
}
