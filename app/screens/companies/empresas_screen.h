#pragma once

#include <QCoroTask>
#include <QWidget>
#include <vector>

#include "models/empresa.h"
#include "screens/tasks/agenda_cards.h"
#include "services/empresa_service.h"

class QLabel;
class QLineEdit;
class ListStates;

// The consultant's companies: a local search over the loaded list, a card
// per company, "+" for a new one and a tap to edit. Both forms close with
// true after a change, and the list loads again.
class EmpresasScreen : public QWidget {
    Q_OBJECT
public:
    explicit EmpresasScreen(QWidget* parent = nullptr);

    QCoro::Task<> cargarEmpresas();
    void filtrarEmpresas(const QString& text);
    static AgendaRow buildEmpresaCard(const Empresa& empresa, int payload);
    QCoro::Task<> abrirCrear();
    QCoro::Task<> abrirEditar(int index);

    bool isLoading() const { return m_loading; }
    const std::vector<Empresa>& empresas() const { return m_empresas; }
    const std::vector<Empresa>& empresasMostradas() const { return m_mostradas; }
    QLineEdit* searchField() const { return m_search; }
    AgendaListModel* model() const { return m_model; }
    QStringList emptyTexts() const;

private:
    void showState();

    EmpresaService m_service;
    std::vector<Empresa> m_empresas;
    std::vector<Empresa> m_mostradas;
    bool m_loading = false;
    bool m_failed = false;  // the last load failed
    QString m_query;

    QLineEdit* m_search = nullptr;
    ListStates* m_body = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyHint = nullptr;
    AgendaListModel* m_model = nullptr;
    AgendaListView* m_list = nullptr;
};
