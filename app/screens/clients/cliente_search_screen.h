#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/cliente.h"
#include "screens/clients/cliente_list_model.h"
#include "widgets/paged_list_loader.h"

class QLineEdit;
class QListView;
class QStackedWidget;
class QAction;

// "Buscar Cliente": the picker that hands one client back to the screen
// that pushed it (QVariant::fromValue(Cliente)), or nothing on back.
class ClienteSearchScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    static constexpr int kMinSearch = 3;  // shorter texts show the plain list

    explicit ClienteSearchScreen(QWidget* parent = nullptr);

    QCoro::Task<> cargarClientes();
    QCoro::Task<> cargarMasClientes();
    QCoro::Task<> filtrarClientes(QString text);
    QCoro::Task<> crearCliente();
    void elegir(int row);

    const QList<Cliente>& shown() const { return m_model->items(); }
    bool isLoading() const { return m_loading || m_loader->isLoading(); }
    bool hasMore() const { return m_model->hasMore(); }
    QLineEdit* searchField() const { return m_search; }

Q_SIGNALS:
    void stateChanged();

private:
    void showState();

    // The plain list and its paging, kept aside while a search is shown, so
    // that shortening the text brings it back where it was.
    std::vector<Cliente> m_plain;
    int m_plainPage = 1;
    bool m_plainMore = true;
    bool m_searching = false;  // the rows on show are a search's
    QString m_searchText;
    bool m_loading = false;  // a search is being typed

    QLineEdit* m_search = nullptr;
    QAction* m_spinner = nullptr;
    QStackedWidget* m_body = nullptr;
    QListView* m_list = nullptr;
    ClienteListModel* m_model = nullptr;
    PagedListLoader<Cliente>* m_loader = nullptr;
};
