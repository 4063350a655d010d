#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class ModalOverlay;
class QAbstractButton;

// The side menu of the home screens: its entries are ScreenRegistry's
// drawer rows; every entry closes the drawer and pushes its screen over the
// home. It also signs out and opens the support chat.
class DrawerWidget : public QWidget {
    Q_OBJECT
public:
    explicit DrawerWidget(bool mounted, QWidget* parent = nullptr);

    // Opens the drawer over `host` (the page whose side menu it is).
    static DrawerWidget* openFor(QWidget* host, bool mounted = true);

    QAbstractButton* entryButton(const QString& label) const;

    void close();
    bool isOpen() const;
    void _push(const QString& screen);
    QCoro::Task<> cerrarSesion();
    void soporte();

Q_SIGNALS:
    void closed();

private:
    QWidget* host() const;

    bool m_mounted;
    QPointer<ModalOverlay> m_overlay;
    QPointer<QWidget> m_host;
};
