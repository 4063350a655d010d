#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/cliente.h"
#include "screens/clients/cliente_list_model.h"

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

    explicit ClienteSearchScreen(QWidget* parent = nullptr);

    QCoro::Task<> cargarClientes();
    QCoro::Task<> cargarMasClientes();
    QCoro::Task<> filtrarClientes(QString text);
    QCoro::Task<> crearCliente();
    void scrollListener();
    void elegir(int row);

    const QList<Cliente>& shown() const { return m_model->items(); }
    const std::vector<Cliente>& loaded() const { return m_loaded; }
    bool isLoading() const { return m_loading; }
    bool hasMore() const { return m_model->hasMore(); }
    int page() const { return m_searching ? m_searchPage : m_page; }
    std::optional<QString> errorText() const { return m_error; }
    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    ClienteListModel* model() const { return m_model; }

Q_SIGNALS:
    void stateChanged();

private:
    void showState();
    void showPlain();

    // The plain list and its paging, kept while a search is shown, so that
    // shortening the text brings it back where it was.
    std::vector<Cliente> m_loaded;
    int m_page = 1;
    bool m_plainMore = true;
    // The search on show and its own paging.
    bool m_searching = false;
    int m_searchPage = 1;
    QString m_searchText;
    bool m_loading = false;
    std::optional<QString> m_error;
    quint64 m_generation = 0;

    QLineEdit* m_search = nullptr;
    QAction* m_spinner = nullptr;
    QStackedWidget* m_body = nullptr;
    QListView* m_list = nullptr;
    ClienteListModel* m_model = nullptr;
};
