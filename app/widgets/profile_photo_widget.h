#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class NetworkImage;
class QToolButton;

// The consultant's round photo with an edit badge; only the badge edits.
class ProfilePhotoWidget : public QWidget {
    Q_OBJECT
public:
    ProfilePhotoWidget(std::optional<QString> url, std::function<void()> onEdit, QWidget* parent = nullptr);

    NetworkImage* image() const { return m_image; }  // null when there is no url
    QToolButton* editBadge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NetworkImage* m_image = nullptr;
    QToolButton* m_badge = nullptr;
    std::function<void()> m_onEdit;
};
