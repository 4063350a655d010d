#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

#include "models/ciudad.h"
#include "services/ciudad_service.h"
#include "widgets/paged_list_loader.h"
#include "widgets/paged_list_model.h"

class QLineEdit;
class QListView;
class ListStates;

// The page on which a form picks a city: name search while typing, pages
// of 20 while scrolling. Closes with the chosen Ciudad, or none.
class CiudadListScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 500;
    using Model = PagedListModel<Ciudad>;
    using Loader = PagedListLoader<Ciudad>;

    CiudadListScreen(QString token, std::optional<QString> pais, QWidget* parent = nullptr);

    // Pushes the page on the navigator of `context` and answers the city.
    static QCoro::Task<std::optional<Ciudad>> pick(QWidget* context, QString token, std::optional<QString> pais);
    static std::optional<Ciudad> ciudadFrom(const QVariant& result);

    // First page with the current search text. A newer first page or a new
    // search makes the answers of older loads stale: they are dropped.
    QCoro::Task<> _cargarCiudades();
    QCoro::Task<> _cargarMasCiudades();
    void _onSearchChanged(const QString& text);
    void elegir(int row);

    void setService(CiudadService service) { m_service = std::move(service); }

    const QList<Ciudad>& ciudades() const { return m_model->items(); }
    bool isLoading() const { return m_loader->isLoading(); }
    bool isLoadingMore() const { return m_model->isLoadingMore(); }
    bool hasMore() const { return m_model->hasMore(); }
    int page() const { return m_loader->page(); }
    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    ListStates* body() const { return m_body; }

Q_SIGNALS:
    void stateChanged();

private:
    void showState();
    void showLoadingRow();

    QString m_token;
    std::optional<QString> m_pais;
    CiudadService m_service;
    Model* m_model = nullptr;
    Loader* m_loader = nullptr;
    QString m_searchText;
    quint64 m_debounce = 0;  // of the pending search

    QLineEdit* m_search = nullptr;
    ListStates* m_body = nullptr;
    QListView* m_list = nullptr;
};
