#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/cliente.h"
#include "navigator.h"

class AppBar;
class QLabel;
class QListView;
class QToolButton;
template <typename T>
class PagedListModel;

// The clients who bought one product, each once, with a WhatsApp button per
// client and an export of the list.
class ClientesProductoScreen : public QWidget {
    Q_OBJECT
public:
    ClientesProductoScreen(std::vector<Cliente> clientes, QString producto, QWidget* parent = nullptr);

    const QString& producto() const { return m_producto; }

    // Clients with an id, once each, at the place of their first occurrence
    // with the data of their last; clients without an id are left out.
    static std::vector<Cliente> clientesUnicos(const std::vector<Cliente>& clientes);
    std::vector<Cliente> clientesUnicos() const { return clientesUnicos(m_clientes); }
    static QString initialsFor(const Cliente& cliente);
    // The title: past 30 characters cut to 30 and "..." on a window of 850 or less.
    static QString tituloPara(const QString& producto, int ancho);
    // The click-to-chat link of the client's stored phone, with the dial
    // prefix of `pais` unless the number already starts with "+"; none
    // without digits to call.
    static std::optional<QUrl> enlaceWhatsApp(const Cliente& cliente, const QString& pais);

    QCoro::Task<> exportClientesToExcel();
    void abrirWhatsApp(int row);

    QListView* list() const { return m_list; }
    AppBar* appBar() const { return m_bar; }
    QString totalText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<Cliente> m_clientes;
    QString m_producto;
    AppBar* m_bar = nullptr;
    QToolButton* m_export = nullptr;
    QLabel* m_total = nullptr;
    QListView* m_list = nullptr;
    PagedListModel<Cliente>* m_model = nullptr;
};
