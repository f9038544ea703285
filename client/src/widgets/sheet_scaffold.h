#pragma once

// The frame of content shown by showExtend or showSheet: a title bar and the body, framed for how it is shown.
// A bottom sheet gets a drag handle, a centred title when it has no actions and always a close button; a side
// sheet gets a close button only when it has no actions; a page (and a side sheet with actions) a back button.

#include "navigation/sheets.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace korvel::widgets {

class CommonScaffold;

class AdaptiveSheetScaffold : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHandleWidth = 32;
    static constexpr int kHandleHeight = 4;
    static constexpr int kHandleTop = 16;
    static constexpr int kBarHeight = 56;

    // What the bar shows for a type and whether actions were given.
    struct Bar {
        bool close = false;   // a close button after the actions
        bool leading = false; // the automatic back button (when the route can pop)
        bool centredTitle = false;

        bool operator==(const Bar&) const = default;
    };
    static Bar barFor(navigation::SheetType type, bool hasActions);

    // Takes ownership of body and actions.
    AdaptiveSheetScaffold(navigation::SheetType type, QWidget* body, const QString& title,
                          const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);

    navigation::SheetType type() const { return _type; }
    QWidget* appBar() const { return _appBar; }
    // The bar's parts once shown; null where the bar has none.
    QLabel* titleLabel() const { return _titleLabel; }
    QAbstractButton* backArrow() const { return _back; }
    QAbstractButton* closeButton() const { return _close; }
    QWidget* body() const { return _body; }
    // Pops the nearest navigator without a result.
    void close();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildBar();

    navigation::SheetType _type;
    QWidget* _body; // child
    QString _title;
    QList<QWidget*> _actions;
    QWidget* _appBar; // child

    QLabel* _titleLabel = nullptr;     // child of the bar
    QAbstractButton* _back = nullptr;  // child of the bar
    QAbstractButton* _close = nullptr; // child of the bar
    bool _built = false;
};

} // namespace korvel::widgets
