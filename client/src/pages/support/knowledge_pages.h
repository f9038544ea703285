#pragma once

// The knowledge centre ("Usage documentation") with its category sections, and one article's page with its rich
// body. Inside a CommonScaffold the pages draw only their bodies; the host carries the title and refresh.

#include "pages/support/knowledge_controller.h"
#include "pages/support/support_env.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace korvel::richtext {
class ImageCache;
class RichHtmlView;
} // namespace korvel::richtext
namespace korvel::widgets {
class LoadStateView;
}

namespace korvel::support {

class KnowledgeCenterPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSheetWidth = 450;
    static constexpr int kArticleWidth = 600;

    // bare: draw the body alone (a host scaffold carries title and refresh). Starts the first load.
    KnowledgeCenterPage(SupportEnv env, bool bare, QWidget* parent = nullptr);

    KnowledgeListController& controller() const { return *_controller; }
    // The row of an article, null when not shown.
    QWidget* rowOf(qint64 id) const;
    widgets::LoadStateView* body() const { return _body; }
    // The categories' headers, in the list's order.
    struct SectionHeader {
        QWidget* header = nullptr;
        QLabel* name = nullptr;
    };
    QList<SectionHeader> sectionHeaders() const { return _sectionHeaders; }
    // Opens the article in a sheet with its own title and refresh action.
    QCoro::Task<> navigateToDetail(KnowledgeItem item);

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();
    void renderEmpty();
    QWidget* buildSection(const QString& category, const QList<KnowledgeItem>& items);

    SupportEnv _env;
    KnowledgeListController* _controller;          // child
    widgets::LoadStateView* _body;                 // child, or in the own frame
    QVBoxLayout* _rows;                            // the list's layout
    QHash<qint64, QPointer<QWidget>> _articleRows; // the sections' rows by article
    QWidget* _refresh = nullptr;                   // the own refresh action, when the page has its own frame
    QList<SectionHeader> _sectionHeaders;          // of the sections shown
};

class KnowledgeDetailPage : public QWidget {
    Q_OBJECT

public:
    // bare: draw the body alone. Starts the first load.
    KnowledgeDetailPage(qint64 id, SupportEnv env, bool bare, QWidget* parent = nullptr);
    ~KnowledgeDetailPage() override;

    KnowledgeDetailController& controller() const { return *_controller; }
    richtext::RichHtmlView* bodyView() const { return _bodyView; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();
    void renderEmpty();

    SupportEnv _env;
    std::unique_ptr<richtext::ImageCache> _images;
    KnowledgeDetailController* _controller; // child
    QWidget* _frame = nullptr;              // child when the page has its own frame
    widgets::LoadStateView* _body;          // child, or in the own frame
    QWidget* _article;                      // in the body's content
    QVBoxLayout* _articleLayout;
    QWidget* _shown = nullptr; // in the article: the current one
    richtext::RichHtmlView* _bodyView = nullptr;
    QWidget* _refresh = nullptr;
};

} // namespace korvel::support
