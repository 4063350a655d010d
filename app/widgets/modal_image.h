#pragma once

#include <QWidget>

class NetworkImage;

// A dialog's picture, 60 % of the window wide: a light grey box with a
// spinner while it loads, the image scaled to fit, or the grey box with an
// error icon when it fails.
class ModalImage : public QWidget {
    Q_OBJECT
public:
    ModalImage(const QString& url, QWidget* window, QWidget* parent = nullptr);

private:
    void resizeToState();
    NetworkImage* m_image;
    int m_width;
};
