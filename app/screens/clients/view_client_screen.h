#pragma once

#include <QCoroTask>
#include <QMap>
#include <QWidget>
#include <optional>

#include "models/cliente.h"
#include "models/empresa.h"

class AppBar;
class ClienteRecibosTab;
class ClienteReferidosTab;
class ClienteSeguimientoTab;
class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

// One client: her data in two expandable cards, her receipts, follow-up
// tasks and referrals in three tabs, links to reach her, and "Devolver a
// Prospecto" for a client who came from the prospects. Shows the record it
// was given and never reloads it.
class ViewClientScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideLayout = 850;  // wider: no phone action

    // `tab`: 0 "Recibos", 1 "Seguimiento", 2 "Referidos".
    explicit ViewClientScreen(Cliente cliente, int tab = 0, QWidget* parent = nullptr);

    // The four loads of the opening, started together.
    void iniciarCargas();
    QCoro::Task<> cargarEmpresaCliente();
    // The client who referred this one; none when there is none or on any
    // failure.
    static QCoro::Task<std::optional<Cliente>> obtenerClienteReferidor(qint64 clienteId);
    // Fills the "Referido por:" row; runs once per screen.
    QCoro::Task<> cargarReferidor();
    QCoro::Task<> mostrarDialogoConvertirAProspecto();
    QCoro::Task<> abrirWhatsApp();
    QCoro::Task<> llamar();
    void abrirClientes();
    void editarCliente();

    int currentTab() const;
    void setCurrentTab(int index);
    void toggleSection(const QString& key);
    bool isCargandoEmpresa() const { return m_cargandoEmpresa; }
    bool isCargandoReferidor() const { return m_cargandoReferidor; }
    int referidorLookups() const { return m_referidorLookups; }
    bool hasOptionsMenu() const;
    bool hasPhoneAction() const;
    // Texts of the header a person sees (open sections only).
    QStringList headerTexts() const;
    QString badgeIcon() const { return m_badgeIcon; }

    ClienteRecibosTab* recibosTab() const { return m_recibos; }
    ClienteSeguimientoTab* seguimientoTab() const { return m_seguimiento; }
    ClienteReferidosTab* referidosTab() const { return m_referidos; }

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Section {
        QWidget* body = nullptr;
        QLabel* chevron = nullptr;
    };

    QWidget* buildSection(const QString& key, const QString& icon, const QString& title, QWidget* body);
    QWidget* buildPersonal();
    // The follow-up and referral tabs, each with its own list and loads.
    ClienteSeguimientoTab* buildSeguimientoTab();
    ClienteReferidosTab* buildReferidosTab();
    QWidget* buildBelleza();
    void addRow(QVBoxLayout* layout, const QString& label, QWidget* value);
    void redrawEmpresa();
    void redrawReferidor();
    void updateWideLayout();

    Cliente m_cliente;
    int m_tab = 0;
    std::optional<Empresa> m_empresa;
    bool m_cargandoEmpresa = false;
    std::optional<Cliente> m_referidor;
    bool m_cargandoReferidor = false;
    int m_referidorLookups = 0;
    bool m_wide = false;
    QMap<QString, bool> m_open{{QStringLiteral("personal"), false}, {QStringLiteral("belleza"), false}};
    QMap<QString, Section> m_sections;
    QString m_badgeIcon;

    AppBar* m_appBar = nullptr;
    QToolButton* m_phone = nullptr;
    QToolButton* m_options = nullptr;
    QLabel* m_empresaValue = nullptr;
    QLabel* m_referidorValue = nullptr;
    QTabBar* m_tabBar = nullptr;
    QStackedWidget* m_tabs = nullptr;
    ClienteRecibosTab* m_recibos = nullptr;
    ClienteSeguimientoTab* m_seguimiento = nullptr;
    ClienteReferidosTab* m_referidos = nullptr;
};
