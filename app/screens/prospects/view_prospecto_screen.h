/*
 * Declares the widget that keeps one prospect and what is loaded around it: an optional company,
 * an optional referrer, and two lists, one of tasks and one of referred people. Both lists have
 * the same shape: a vector of records with a loading flag, a model, a view and a stacked body. The
 * operations that may wait are declared as coroutines, while static helpers turn a single record
 * into a card, a pill or a colour and so need no screen to be called.
 */
#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/cliente.h"
#include "models/empresa.h"
#include "models/tarea.h"
#include "screens/tasks/agenda_cards.h"

class QLabel;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class ToggleSwitch;

// One prospect: her data in an expandable header with her company and her
// referrer, her follow-up tasks and the people she referred, the contact
// links, and the management sheet (undecided, not interested, conversion
// into a client).
class ViewProspectoScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideLayout = 850;

    explicit ViewProspectoScreen(Cliente prospecto, QWidget* parent = nullptr);

    QCoro::Task<> cargarEmpresaProspecto();
    QCoro::Task<std::optional<Cliente>> obtenerClienteReferidor();
    QCoro::Task<> cargarReferidor();
    QCoro::Task<> cargarTareas();
    QCoro::Task<> cargarReferidos();
    QCoro::Task<> mostrarOpcionesGestion();
    QCoro::Task<> actualizarEstadoProspecto(QString estado);
    QCoro::Task<> convertirProspectoEnCliente();
    QCoro::Task<> eliminarTarea(int index);
    QCoro::Task<> nuevaTarea();
    QCoro::Task<> editarTarea(int index);
    QCoro::Task<> nuevoReferido();
    void navegarAReferido(int index);
    QCoro::Task<> abrirWhatsApp();
    QCoro::Task<> llamar();
    void editar();
    void setMostrarGestionadas(bool on);
    void toggleHeader();

    static bool esGestionada(const Tarea& t);
    static AgendaPill tareaPill(const QString& estado);
    static QColor resultadoColor(const QString& resultado);
    static QString categoriaTexto(const QString& categoria);
    static AgendaPill referidoStatusStyle(const std::optional<QString>& estado);
    static AgendaRow buildTareaCard(const Tarea& t, int payload);
    static AgendaRow buildReferidoCard(const Cliente& c, int payload);
    static bool abreComoProspecto(const Cliente& c);

    // Returned by reference to the member, so the caller must not keep it past the screen's life.
    const Cliente& prospecto() const { return m_prospecto; }
    // Returned by value, unlike referidos(), so the caller gets a list of its own that later
    // changes to the screen do not touch.
    std::vector<Tarea> tareasMostradas() const;
    const std::vector<Cliente>& referidos() const { return m_referidos; }
    bool isLoadingTareas() const { return m_loadingTareas; }
    bool isLoadingReferidos() const { return m_loadingReferidos; }
    QString empresaTexto() const;
    QString referidorTexto() const;
    QStringList headerTexts() const;
    QString badgeIcon() const;
    QTabWidget* tabs() const { return m_tabs; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void renderHeader();
    void renderTareas();
    void renderReferidos();
    void replaceAll(QWidget* screen);

    Cliente m_prospecto;
    std::optional<Empresa> m_empresa;
    bool m_loadingEmpresa = false;
    bool m_expanded = false;
    std::optional<Cliente> m_referidor;
    // Starts true, unlike m_loadingEmpresa, as m_loadingTareas and m_loadingReferidos do. Until
    // something clears it, an empty m_referidor means not known yet rather than none.
    bool m_loadingReferidor = true;
    quint64 m_referidorTicket = 0;
    std::vector<Tarea> m_tareas;
    bool m_loadingTareas = true;
    bool m_mostrarGestionadas = false;
    std::vector<Cliente> m_referidos;
    bool m_loadingReferidos = true;
    // Empty means no error; a present but empty string would still count as one.
    std::optional<QString> m_errorReferidos;

    QToolButton* m_telefono = nullptr;
    QToolButton* m_headerButton = nullptr;
    QWidget* m_details = nullptr;
    QWidget* m_detailsHolder = nullptr;
    QList<QPair<QLabel*, QLabel*>> m_rows;
    QTabWidget* m_tabs = nullptr;
    ToggleSwitch* m_switch = nullptr;
    QStackedWidget* m_tareasBody = nullptr;
    QStackedWidget* m_referidosBody = nullptr;
    AgendaListModel* m_tareasModel = nullptr;
    AgendaListModel* m_referidosModel = nullptr;
    AgendaListView* m_tareasList = nullptr;
    AgendaListView* m_referidosList = nullptr;
};
