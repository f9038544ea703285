#pragma once

// SealedTextBrowser is the text browser every view of panel content derives from. It answers every resource the
// text names itself, with an empty one, and draws no image unless the view registers its own handler: Qt never
// opens a file, a share path or a network address in its place, nor resolves a name against the search paths or
// the source. Links are only reported (anchorClicked), never followed.

#include <QTextBrowser>

namespace korvel::richtext {

class SealedTextBrowser : public QTextBrowser {
    Q_OBJECT

public:
    explicit SealedTextBrowser(QWidget* parent = nullptr);

    // The answer for every resource of that type: never null, so that nothing looks further.
    static QVariant emptyResource(int type);

protected:
    QVariant loadResource(int type, const QUrl& name) final;
};

} // namespace korvel::richtext
