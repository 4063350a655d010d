#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The six one-character boxes of a one-time code, with the paste routine
// (button, Ctrl+V / Meta+V anywhere in the row) and the error line. The
// owning screen decides when to flag the code incomplete.
class CodeInputRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxes = 6;
    enum class ErrorPlacement { UnderBoxes, UnderBoxesCentred, UnderPasteButton };

    explicit CodeInputRow(ErrorPlacement placement = ErrorPlacement::UnderBoxes, QWidget* parent = nullptr);

    QString fullCode() const;
    // True when any box is empty.
    bool isIncomplete() const;
    // The owner sets this at each submission; the error line follows it.
    void setCodeIncomplete(bool incomplete);
    bool codeIncomplete() const { return m_codeIncomplete; }
    bool pasteInProgress() const { return m_pasting; }

    QCoro::Task<> handlePaste(QString text);
    QCoro::Task<> handleGlobalPaste();
    void clear();
    // Focuses the first empty box (the last one when none is empty), where
    // the next digit she types belongs.
    void focusFirstEmpty();

    QLineEdit* box(int i) const { return m_boxes.at(i); }
    QPushButton* pasteButton() const { return m_pasteButton; }
    QLabel* errorLabel() const { return m_error; }
    // The focus target of the row's key listener; focused when the screen opens.
    QWidget* rowFocus() const { return m_rowFocus; }

    // Routes Ctrl+V from anywhere in `screen` to this row.
    void listenForPasteOn(QWidget* screen);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onBoxEdited(int index, const QString& text);
    QList<QLineEdit*> m_boxes;
    QWidget* m_rowFocus = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_pasteButton = nullptr;
    bool m_pasting = false;
    bool m_codeIncomplete = false;
    bool m_focusedOnce = false;
};
