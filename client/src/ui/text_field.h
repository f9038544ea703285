#pragma once

// The Material 3 outlined text field: a 56 high box with a label that rests inside it and floats onto the
// outline while the field has focus or text, and a line below for helper or error text and a character
// counter. An error text replaces the helper text and turns the field to the error colour; a long one wraps onto
// more lines, and the field grows to hold them.

#include <QWidget>

class QLineEdit;

namespace korvel::ui {

class AnimationController;

class TextField : public QWidget {
    Q_OBJECT

public:
    explicit TextField(const QString& label = {}, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return _edit; }
    QString text() const;
    void setText(const QString& text);

    QString label() const { return _label; }
    void setLabel(const QString& label);
    QString helperText() const { return _helper; }
    void setHelperText(const QString& text);
    // An empty text clears the error.
    QString errorText() const { return _error; }
    void setErrorText(const QString& text);
    bool hasError() const { return !_error.isEmpty(); }
    // 0 means no limit and no counter.
    int maxLength() const { return _maxLength; }
    void setMaxLength(int length);

    // A unit or other text after the input, inside the box on the input's line; empty for none.
    QString suffixText() const { return _suffix; }
    void setSuffixText(const QString& text);

    // What the line below the box shows: the error, else the helper text.
    QString supportingText() const;
    // "length/maximum", or empty without a limit.
    QString counterText() const;
    // Whether the label sits on the outline (the field has focus or text) and where it is on its way, 0..1.
    bool isLabelFloating() const;
    double labelPosition() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void textChanged(const QString& text);
    void editingFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool hasSupportingLine() const;
    // The supporting text's room beside the counter, and its wrapped height there.
    int supportingWidth(int fieldWidth) const;
    int supportingHeight(int fieldWidth) const;
    void supportingChanged(bool lineBefore);
    void followLabel();
    void layoutEdit();
    int suffixWidth() const; // the suffix and its gap, 0 without one

    QLineEdit* _edit;            // child
    AnimationController* _float; // child
    QString _label;
    QString _helper;
    QString _error;
    QString _suffix;
    int _maxLength = 0;
};

} // namespace korvel::ui
