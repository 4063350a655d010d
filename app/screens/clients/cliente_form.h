#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/cliente.h"
#include "models/consultora.h"
#include "models/empresa.h"
#include "models/tarea.h"
#include "services/cliente_service.h"

class FormField;
class PrefijoPais;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QVBoxLayout;
class ToggleSwitch;
class UnsavedChanges;

// Field rules shared by the client create and edit forms.
namespace ClienteForm {

QString formatPhoneNumber(const QString& text, const QString& pais);
// "Campo requerido" / "El número debe tener N dígitos" / empty.
QString validatePhone(const QString& text, const QString& pais);
// Empty gives "Campo requerido"; blanks pass.
QString validateRequired(const QString& text);
// A non-empty text that is no e-mail gives "Por favor ingrese un email válido".
QString validateEmail(const QString& text);
QString getDocumentTypeLabel(const QString& pais, const QString& code);

const QStringList& documentTypes();  // "CC", "CE", "TI", "NIT"
const QStringList& generos();        // "Dama", "Caballero"
const QStringList& tiposPiel();      // "Grasa", "Seca", "Mixta" (after "No especificado")
const QStringList& monthNames();     // "Enero" … "Diciembre"

// "5 de Marzo"; empty for none.
QString birthdayText(const std::optional<QDateTime>& cumple);
// The birthday's calendar day as stored (a date-only value read back in UTC
// stays on its own day).
QDate birthdayDate(const QDateTime& cumple);
// The next occurrence of the birthday's day and month after `now`: this
// year at local midnight when still ahead, else next year. 29 February
// falls on 1 March in a year without it.
QDateTime birthdayTaskDate(const QDateTime& cumple, const QDateTime& now);

Tarea birthdayTask(const Cliente& cliente, const Consultora& consultora, const QDateTime& now);
Tarea prospectFollowUpTask(const Cliente& cliente, const Consultora& consultora, const QDateTime& now);

// "grasa" → "Grasa"; none for missing or empty.
std::optional<QString> capitalizeSkinType(const std::optional<QString>& tipoPiel);

}  // namespace ClienteForm

// The two tabs of the client forms, "Información General" and "Perfil de
// Belleza", with the state they edit. The screens add their own buttons and
// decide what a save does.
class ClienteFormWidget : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Create, Referral, Edit };

    explicit ClienteFormWidget(Mode mode, QWidget* parent = nullptr);

    void fillFrom(const Cliente& cliente);
    // The values of the create or update request.
    ClienteDatos datos() const;

    // Runs the first tab's rules; a failure shows its messages and brings
    // that tab forward, whichever tab the save came from.
    bool validateGeneral();

    void setEmpresas(std::vector<Empresa> empresas);
    void setEmpresasLoading(bool loading);
    // The consultant's companies for the company box; a failure leaves it empty.
    QCoro::Task<> cargarEmpresas();
    void setPais(const QString& pais);
    void setCiudad(const QString& nombre);
    void setCumple(std::optional<QDateTime> cumple);

    QString pais() const { return m_pais; }
    QString genero() const { return m_genero; }
    QString tipoDocumento() const { return m_tipoDocumento; }
    std::optional<qint64> empresaId() const { return m_empresaId; }
    std::optional<QString> tipoPiel() const { return m_tipoPiel; }
    bool skinAnalizer() const { return m_skin; }
    bool hizoFacial() const { return m_facial; }
    std::optional<QDateTime> cumple() const { return m_cumple; }

    FormField* field(const QString& name) const;  // "nombres", "celular", "ciudad", "cumple", ...
    QPlainTextEdit* necesidad() const { return m_necesidad; }
    QComboBox* generoBox() const { return m_generoBox; }
    QComboBox* tipoPielBox() const { return m_pielBox; }
    QTabWidget* tabs() const { return m_tabs; }
    // Where the screens put their save button (null for none).
    void addToBothTabs(QWidget* general, QWidget* belleza);
    // Watches every input of both tabs, and the chosen company, from their
    // current values on.
    void seguirCambios(UnsavedChanges* changes) const;

Q_SIGNALS:
    // Any value changed by the person (text, choice, switch).
    void edited();
    void ciudadRequested();
    void cumpleRequested();
    // Enter in a line field.
    void submitRequested();

private:
    void refreshEmpresaBox();
    void refreshDocumentLabels();
    void refreshPhoneRow();

    Mode m_mode;
    QString m_pais = QStringLiteral("CO");
    QString m_genero = QStringLiteral("Dama");
    QString m_tipoDocumento = QStringLiteral("CC");
    std::optional<qint64> m_empresaId;
    std::optional<QString> m_tipoPiel;
    bool m_skin = false;
    bool m_facial = false;
    std::optional<QDateTime> m_cumple;
    std::vector<Empresa> m_empresas;
    bool m_empresasLoading = false;

    QTabWidget* m_tabs = nullptr;
    QVBoxLayout* m_generalLayout = nullptr;
    QVBoxLayout* m_bellezaLayout = nullptr;
    FormField *m_nombres = nullptr, *m_apellidos = nullptr, *m_celular = nullptr, *m_email = nullptr,
              *m_documento = nullptr, *m_direccion = nullptr, *m_barrio = nullptr, *m_ciudad = nullptr,
              *m_cumpleField = nullptr, *m_empresaField = nullptr;
    QComboBox *m_generoBox = nullptr, *m_tipoBox = nullptr, *m_empresaBox = nullptr, *m_pielBox = nullptr;
    PrefijoPais* m_paisBox = nullptr;  // the country's flag and prefix, shown, not chosen
    QPlainTextEdit* m_necesidad = nullptr;
    ToggleSwitch *m_skinSwitch = nullptr, *m_facialSwitch = nullptr;
};
