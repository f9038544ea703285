#pragma once

// The notice centre: binds NoticeController to a plain page or the sheet frame, with expandable notice cards whose
// bodies render as rich text (images from the web, links only to the browser).

#include "navigation/navigator.h" // route.h needs the complete type
#include "navigation/sheets.h"
#include "pages/support/notice_controller.h"
#include "pages/support/support_env.h"

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace korvel::richtext {
class ImageCache;
class RichHtmlView;
} // namespace korvel::richtext
namespace korvel::widgets {
class LoadStateView;
}

namespace korvel::support {

class NoticePage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSheetWidth = 400;

    // Starts the first load.
    NoticePage(navigation::SheetType type, SupportEnv env, QWidget* parent = nullptr);
    ~NoticePage() override;

    NoticeController& controller() const { return *_controller; }
    // The header band of the card at index, null when not shown.
    QWidget* cardHeader(int index) const;
    // The rich bodies of the expanded cards, in the list's order.
    const QList<richtext::RichHtmlView*>& expandedContent() const { return _expandedContent; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();
    void renderEmpty();
    void renderActions();
    QWidget* buildCard(int index, const Json& notice);

    SupportEnv _env;
    navigation::SheetType _type;
    std::unique_ptr<richtext::ImageCache> _images;
    NoticeController* _controller; // child
    QWidget* _frame;               // child
    widgets::LoadStateView* _body; // the frame's body
    QWidget* _list;                // in the body's content: the cards
    QVBoxLayout* _rows;            // the list's layout
    QWidget* _refreshSlot;         // the refresh action's holder
    QWidget* _refreshButton;       // in the holder
    QWidget* _refreshSpinner;      // in the holder
    QList<QWidget*> _headers;      // of the cards shown, by index
    QList<richtext::RichHtmlView*> _expandedContent;
};

} // namespace korvel::support
