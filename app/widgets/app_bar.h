#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The title bar of a page: optional leading button (back arrow or menu),
// the title and trailing actions.
class AppBar : public QWidget {
    Q_OBJECT
public:
    enum class Leading { None, Back, Menu };

    explicit AppBar(const QString& title, Leading leading = Leading::Back, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    QToolButton* leadingButton() const { return m_leading; }
    // A round icon button on the right.
    QToolButton* addAction(const QString& iconName, const QString& tooltip);

    // A round icon button of the kit's look.
    static QToolButton* iconButton(const QString& iconName, const QString& tooltip, const QColor& color, int size = 24);

Q_SIGNALS:
    // The back arrow (or the menu button) was pressed. With no receiver for
    // `backRequested`, the back arrow asks the navigator to go back.
    void backRequested();
    void menuRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QToolButton* m_leading = nullptr;
    QHBoxLayout* m_actions = nullptr;
};
