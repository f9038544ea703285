#include "util/regular_expressions.h"

#include <QRegularExpression>
#include <QtGlobal>

namespace korvel::utils {

void interpretRegularExpressions()
{
    // Qt reads its switch once, at the first pattern it compiles: set for that one and taken away again, it is not
    // passed on to the process's children.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT")) {
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
        const bool compiled = QRegularExpression(QStringLiteral("x")).isValid();
        Q_UNUSED(compiled);
        qunsetenv("QT_ENABLE_REGEXP_JIT");
    }
}

} // namespace korvel::utils
