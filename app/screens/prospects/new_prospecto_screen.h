#pragma once

#include <QCoroTask>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/cliente.h"
#include "models/empresa.h"
#include "navigator.h"
#include "services/cliente_service.h"
#include "services/empresa_service.h"

class BusyButton;
class FormField;
class PrefijoPais;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;
class UnsavedChanges;

// The short form for a new prospect: gender, names, phone, city, an
// optional company and an optional referrer. Saving creates the record as a
// pending prospect, links the referrer and plans the first call one day
// later; it closes with true. Leaving with something typed asks first.
class NewProspectoScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    explicit NewProspectoScreen(QWidget* parent = nullptr);

    QCoro::Task<> cargarClientes();
    QCoro::Task<> cargarEmpresas();
    QCoro::Task<> elegirCiudad();
    QCoro::Task<> mostrarListaClientes();
    QCoro::Task<> crearProspecto();
    void elegirReferidor(qint64 id);
    void limpiarReferidor();
    bool validate();
    bool handleBack() override;
    // Candidates whose "nombres apellidos" holds the query, any case.
    static std::vector<Cliente> filtrarCandidatos(const std::vector<Cliente>& candidatos, const QString& query);

    bool isSaving() const { return m_saving; }
    const std::vector<Cliente>& candidatos() const { return m_candidatos; }
    FormField* nombresField() const { return m_nombres; }
    FormField* apellidosField() const { return m_apellidos; }
    FormField* celularField() const { return m_celular; }
    FormField* ciudadField() const { return m_ciudad; }
    QLineEdit* referidorField() const { return m_referidor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyPais(const QString& pais);
    void renderReferidor();
    void renderEmpresas();

    ClienteService m_clienteService;
    EmpresaService m_empresaService;
    QString m_pais = QStringLiteral("CO");
    std::vector<Cliente> m_candidatos;
    std::vector<Empresa> m_empresas;
    std::optional<qint64> m_empresaId;
    std::optional<qint64> m_referidorId;
    bool m_saving = false;
    bool m_loadingEmpresas = false;

    QComboBox* m_genero = nullptr;
    FormField* m_nombres = nullptr;
    FormField* m_apellidos = nullptr;
    FormField* m_celular = nullptr;
    PrefijoPais* m_prefijo = nullptr;
    FormField* m_ciudad = nullptr;
    QComboBox* m_empresa = nullptr;
    QLineEdit* m_referidor = nullptr;
    QWidget* m_referidorBox = nullptr;
    QLabel* m_referidorNombre = nullptr;
    BusyButton* m_guardar = nullptr;
    UnsavedChanges* m_changes = nullptr;
};
