/*
 * Builds the client form in its modes, with the field rules, labels and ready-made tasks that go
 * with it. Values enter through fillFrom, the setters or the user's input, and leave through
 * datos, which is meant to be read once validateGeneral has passed. Texts live in their fields,
 * while the choices of the combo boxes and switches are held in members that the boxes merely
 * show. The form opens no picker and saves nothing itself: it emits cumpleRequested,
 * ciudadRequested and submitRequested, and takes the picked values back through setCumple and
 * setCiudad. A change of country or of the company list redraws the parts that depend on it.
 */
#include "screens/clients/cliente_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "screens/common/screen_guard.h"
#include "services/empresa_service.h"
#include "services/http/service_exception.h"
#include "utils/log.h"
#include "utils/pais_formato.h"
#include "utils/utils.h"
#include "widgets/controls.h"
#include "widgets/form_column.h"
#include "widgets/form_field.h"
#include "widgets/picker_keys.h"
#include "widgets/prefijo_pais.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"

namespace ClienteForm {

QString formatPhoneNumber(const QString& text, const QString& pais) {
    return PaisFormato::formatPhoneNumber(text, pais);
}

// An empty string means valid here, as in the other validators. An empty phone gets its own
// message before the country's length rule is asked.
QString validatePhone(const QString& text, const QString& pais) {
    if (text.isEmpty()) return QStringLiteral("Campo requerido");
    return PaisFormato::phoneLengthError(text, pais);
}

QString validateRequired(const QString& text) { return text.isEmpty() ? QStringLiteral("Campo requerido") : QString(); }

QString validateEmail(const QString& text) {
    if (text.isEmpty() || Utils::isValidEmail(text)) return {};
    return QStringLiteral("Por favor ingrese un email válido");
}

QString getDocumentTypeLabel(const QString& pais, const QString& code) {
    return PaisFormato::documentTypeLabel(pais, code);
}

// Codes, not labels: the form keeps them as item data, and refreshDocumentLabels shows the
// country's wording for them.
const QStringList& documentTypes() {
    static const QStringList list{QStringLiteral("CC"), QStringLiteral("CE"), QStringLiteral("TI"),
                                  QStringLiteral("NIT")};
    return list;
}
const QStringList& generos() {
    static const QStringList list{QStringLiteral("Dama"), QStringLiteral("Caballero")};
    return list;
}
// The spelling has to match what capitalizeSkinType produces, as fillFrom looks a stored type up
// by it.
const QStringList& tiposPiel() {
    static const QStringList list{QStringLiteral("Grasa"), QStringLiteral("Seca"), QStringLiteral("Mixta")};
    return list;
}
const QStringList& monthNames() {
    static const QStringList list{QStringLiteral("Enero"),   QStringLiteral("Febrero"),   QStringLiteral("Marzo"),
                                  QStringLiteral("Abril"),   QStringLiteral("Mayo"),      QStringLiteral("Junio"),
                                  QStringLiteral("Julio"),   QStringLiteral("Agosto"),    QStringLiteral("Septiembre"),
                                  QStringLiteral("Octubre"), QStringLiteral("Noviembre"), QStringLiteral("Diciembre")};
    return list;
}

// Takes the day as stored, with no change to local time: midnight UTC on 10 May stays 10 May,
// where a zone behind UTC would make it the 9th.
QDate birthdayDate(const QDateTime& cumple) { return cumple.date(); }

// Leaves the year out: 5 March gives "5 de Marzo". A missing or invalid date gives an empty text,
// which also empties the field.
QString birthdayText(const std::optional<QDateTime>& cumple) {
    if (!cumple || !cumple->isValid()) return {};
    const QDate d = birthdayDate(*cumple);
    return QString::number(d.day()) + QStringLiteral(" de ") + monthNames().value(d.month() - 1);
}

namespace {
// Local midnight of the birthday in that year. A birthday on 29 February falls on 1 March in 2027,
// for instance, but stays on the 29th in 2028.
QDateTime occurrence(int year, int month, int day) {
    QDate date(year, month, day);
    if (!date.isValid()) date = QDate(year, 3, 1);  // 29 February in a common year
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}
}  // namespace

QDateTime birthdayTaskDate(const QDateTime& cumple, const QDateTime& now) {
    const QDate b = birthdayDate(cumple);
    const QDateTime local = now.toLocalTime();
    QDateTime thisYear = occurrence(local.date().year(), b.month(), b.day());
    // Strictly later than now, so the day itself counts as past: on 10 May 2025 at 09:00 a
    // birthday of 10 May gives 10 May 2026, and one of 20 May gives 20 May 2025.
    if (thisYear > local) return thisYear;
    return occurrence(local.date().year() + 1, b.month(), b.day());
}

Tarea birthdayTask(const Cliente& cliente, const Consultora& consultora, const QDateTime& now) {
    Tarea t;
    t.id = 0;
    t.fecha = cliente.cumple ? birthdayTaskDate(*cliente.cumple, now) : now;
    t.nombre = QStringLiteral("Cumpleaños 🎈🎂🍷");
    t.tipo = QStringLiteral("chat");
    t.estado = QStringLiteral("pendiente");
    // The task gets its own copy of the client, so later changes to `cliente` don't reach it.
    t.cliente = std::make_shared<const Cliente>(cliente);
    t.consultora = consultora;
    t.categoria = QStringLiteral("fidelizacion");
    t.resultado = std::nullopt;
    t.descripcion = QStringLiteral(
        "Envíale un mensaje personalizado a tu Cliente felicitándolo y házle saber lo especial que es y lo pendiente "
        "que vives de él. Recuérdale que durante todo el mes tiene un % de descuento por motivo de su cumpleaños.");
    t.idPedido = 0;
    t.numeroPedido = QString();
    return t;
}

Tarea prospectFollowUpTask(const Cliente& cliente, const Consultora& consultora, const QDateTime& now) {
    Tarea t;
    t.id = 0;
    t.fecha = now.toLocalTime().addSecs(86400);
    t.nombre = QStringLiteral("Seguimiento Prospecto 👥");
    t.tipo = QStringLiteral("llamada");
    t.estado = QStringLiteral("agendar");
    t.cliente = std::make_shared<const Cliente>(cliente);
    t.consultora = consultora;
    t.categoria = QStringLiteral("sesioninformativa");
    t.resultado = QStringLiteral("neutro");
    t.descripcion = QStringLiteral(
        "Realizar seguimiento inicial al prospecto. Contactar y evaluar interés en los productos/servicios. Presentar "
        "propuesta de valor.");
    t.idPedido = 0;
    t.numeroPedido = QString();
    return t;
}

// "SECA" and "seca" both become "Seca". An empty text counts as no type, like a missing one.
std::optional<QString> capitalizeSkinType(const std::optional<QString>& tipoPiel) {
    if (!tipoPiel || tipoPiel->isEmpty()) return std::nullopt;
    return tipoPiel->left(1).toUpper() + tipoPiel->mid(1).toLower();
}

}  // namespace ClienteForm

namespace {

// The forms' one column, as the task, company and prospect forms have it.
QWidget* scrollPage(QVBoxLayout*& layout) {
    const FormColumn page = makeFormColumn();
    layout = page.form;
    return page.scroll;
}

QWidget* switchRow(const QString& title, const QString& subtitle, ToggleSwitch* toggle) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    auto* t = new QLabel(title);
    t->setFont(Theme::font(11, QFont::DemiBold));
    auto* s = new QLabel(subtitle);
    Theme::setRole(s, "hint");
    texts->addWidget(t);
    texts->addWidget(s);
    h->addLayout(texts, 1);
    h->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

}  // namespace

// Every field is created in every mode; the mode changes only visibility, order and the city's
// rule. So fillFrom, datos and seguirCambios can use the pointers without null checks.
ClienteFormWidget::ClienteFormWidget(Mode mode, QWidget* parent) : QWidget(parent), m_mode(mode) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("clienteTabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(scrollPage(m_generalLayout), QStringLiteral("Información General"));
    m_tabs->addTab(scrollPage(m_bellezaLayout), QStringLiteral("Perfil de Belleza"));
    outer->addWidget(m_tabs);
    const bool plain = mode != Mode::Referral;

    auto editedSignal = [this] { Q_EMIT edited(); };
    auto lineField = [&](const QString& label, FormField::Validator validator = {}) {
        auto* f = new FormField(FormField::Look::Plain, label);
        f->setValidator(std::move(validator));
        f->setAutoValidate(false);
        connect(f->edit(), &QLineEdit::textChanged, this, editedSignal);
        connect(f->edit(), &QLineEdit::returnPressed, this, [this] { Q_EMIT submitRequested(); });
        return f;
    };

    // 1. Género
    m_generoBox = new QComboBox;
    m_generoBox->setPlaceholderText(QStringLiteral("Selecciona un género"));
    for (const QString& g : ClienteForm::generos()) m_generoBox->addItem(g, g);
    m_generoBox->setCurrentIndex(0);
    // `activated` reports the user's choices, not setCurrentIndex. So code that moves a box has to
    // set the member behind it too, as fillFrom does; this holds for the other combo boxes as
    // well.
    connect(m_generoBox, &QComboBox::activated, this, [this](int i) {
        m_genero = m_generoBox->itemData(i).toString();
        Q_EMIT edited();
    });
    m_generalLayout->addWidget(new FormField(FormField::Look::Plain, QStringLiteral("Género"), m_generoBox));

    // 2, 3. Nombres, Apellidos
    m_nombres = lineField(QStringLiteral("Nombres"), ClienteForm::validateRequired);
    m_apellidos = lineField(QStringLiteral("Apellidos"), ClienteForm::validateRequired);
    m_generalLayout->addWidget(m_nombres);
    m_generalLayout->addWidget(m_apellidos);

    // 4. Phone row: the country's flag and prefix, only shown.
    auto* phoneRow = new QWidget;
    auto* row = new QHBoxLayout(phoneRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_paisBox = new PrefijoPais;
    row->addWidget(m_paisBox);
    auto* phoneEdit = new QLineEdit;
    row->addWidget(phoneEdit, 1);
    m_celular = new FormField(FormField::Look::Plain, QStringLiteral("Celular"), phoneRow);
    m_celular->setAutoValidate(false);
    // Reads m_pais when it runs, so a later setPais needs no new validator.
    m_celular->setValidator([this](const QString& t) { return ClienteForm::validatePhone(t, m_pais); });
    m_celular->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // textEdited comes from typing and not from setText, so writing the masked text back doesn't
    // call this again. For the same reason a number set by fillFrom is shown as stored.
    connect(m_celular->edit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString masked = ClienteForm::formatPhoneNumber(t, m_pais);
        if (masked != t) m_celular->edit()->setText(masked);
        m_celular->edit()->setCursorPosition(int(masked.size()));
    });
    connect(m_celular->edit(), &QLineEdit::textChanged, this, editedSignal);
    connect(m_celular->edit(), &QLineEdit::returnPressed, this, [this] { Q_EMIT submitRequested(); });
    m_generalLayout->addWidget(m_celular);

    // 5. Fecha de Cumpleaños (not asked in referral mode)
    m_cumpleField = new FormField(FormField::Look::Plain, QStringLiteral("Fecha de Cumpleaños"));
    m_cumpleField->edit()->setPlaceholderText(QStringLiteral("Selecciona día y mes"));
    m_cumpleField->makePicker(QStringLiteral("calendar_today"));
    openPickerOnKeys(m_cumpleField);
    connect(m_cumpleField, &FormField::picked, this, [this] { Q_EMIT cumpleRequested(); });
    m_cumpleField->setVisible(plain);
    m_generalLayout->addWidget(m_cumpleField);

    // 6. Ciudad: only the city picker sets it.
    m_ciudad = new FormField(FormField::Look::Plain, QStringLiteral("Ciudad"));
    m_ciudad->makePicker(QStringLiteral("search"));
    openPickerOnKeys(m_ciudad);
    m_ciudad->setAutoValidate(false);
    connect(m_ciudad, &FormField::picked, this, [this] { Q_EMIT ciudadRequested(); });
    // In edit mode an empty city fails validation through this validator; in the others
    // validateGeneral sets the message by hand, and the handler below takes it away once a city
    // arrives.
    if (mode == Mode::Edit) {
        m_ciudad->setValidator(ClienteForm::validateRequired);
    } else {
        // Pointed out once she tries to save, not before she has typed
        // anything; it does not stop a save.
        connect(m_ciudad->edit(), &QLineEdit::textChanged, this, [this](const QString& t) {
            if (!t.isEmpty()) m_ciudad->setError(QString());
        });
    }
    connect(m_ciudad->edit(), &QLineEdit::textChanged, this, editedSignal);
    m_generalLayout->addWidget(m_ciudad);

    // 7. Empresa (Opcional)
    m_empresaBox = new QComboBox;
    m_empresaBox->setObjectName(QStringLiteral("empresaBox"));
    m_empresaBox->setPlaceholderText(QStringLiteral("Selecciona una empresa"));
    connect(m_empresaBox, &QComboBox::activated, this, [this](int i) {
        const QVariant v = m_empresaBox->itemData(i);
        // "Sin empresa" carries no item data, so choosing it gives an invalid value and clears the
        // id.
        m_empresaId = v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
        Q_EMIT edited();
    });
    m_empresaField = new FormField(FormField::Look::Plain, QStringLiteral("Empresa (Opcional)"), m_empresaBox);
    m_generalLayout->addWidget(m_empresaField);
    // Has to come after m_empresaField is created, as the refresh sets its tooltip.
    refreshEmpresaBox();

    // 8-11. E-mail, document, address, neighbourhood (plain forms only)
    m_email = lineField(QStringLiteral("Correo electrónico"), ClienteForm::validateEmail);
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_tipoBox = new QComboBox;
    for (const QString& code : ClienteForm::documentTypes()) m_tipoBox->addItem(code, code);
    connect(m_tipoBox, &QComboBox::activated, this, [this](int i) {
        m_tipoDocumento = m_tipoBox->itemData(i).toString();
        Q_EMIT edited();
    });
    m_documento = lineField(QStringLiteral("Documento"));
    m_documento->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* docRow = new QWidget;
    auto* docLayout = new QHBoxLayout(docRow);
    docLayout->setContentsMargins(0, 0, 0, 0);
    docLayout->addWidget(new FormField(FormField::Look::Plain, QStringLiteral("Tipo de Documento"), m_tipoBox), 1);
    docLayout->addWidget(m_documento, 1);
    m_direccion = lineField(QStringLiteral("Dirección"));
    m_barrio = lineField(QStringLiteral("Barrio"));
    if (mode == Mode::Edit) {
        m_generalLayout->addWidget(docRow);
        m_generalLayout->addWidget(m_email);
    } else {
        m_generalLayout->addWidget(m_email);
        m_generalLayout->addWidget(docRow);
    }
    m_generalLayout->addWidget(m_direccion);
    m_generalLayout->addWidget(m_barrio);
    for (QWidget* w :
         {static_cast<QWidget*>(m_email), docRow, static_cast<QWidget*>(m_direccion), static_cast<QWidget*>(m_barrio)})
        w->setVisible(plain);

    // Perfil de Belleza
    m_pielBox = new QComboBox;
    m_pielBox->setPlaceholderText(QStringLiteral("Selecciona el tipo de piel"));
    m_pielBox->addItem(QStringLiteral("No especificado"));
    for (const QString& p : ClienteForm::tiposPiel()) m_pielBox->addItem(p, p);
    // -1 shows the placeholder: nothing chosen yet. "No especificado", at 0, is an explicit
    // answer, but choosing it leaves m_tipoPiel empty as well.
    m_pielBox->setCurrentIndex(-1);
    connect(m_pielBox, &QComboBox::activated, this, [this](int i) {
        const QVariant v = m_pielBox->itemData(i);
        m_tipoPiel = v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        Q_EMIT edited();
    });
    m_bellezaLayout->addWidget(
        new FormField(FormField::Look::Plain, QStringLiteral("Tipo de Piel (Opcional)"), m_pielBox));
    m_necesidad = new QPlainTextEdit;
    m_necesidad->setObjectName(QStringLiteral("necesidad"));
    m_necesidad->setPlaceholderText(QStringLiteral("Describe la necesidad del cliente"));
    m_necesidad->setTabChangesFocus(true);
    m_necesidad->setFixedHeight(m_necesidad->fontMetrics().lineSpacing() * 3 + 20);
    connect(m_necesidad, &QPlainTextEdit::textChanged, this, editedSignal);
    m_bellezaLayout->addWidget(
        new FormField(FormField::Look::Plain, QStringLiteral("Necesidad (Opcional)"), m_necesidad));
    m_skinSwitch = new ToggleSwitch;
    m_skinSwitch->setCheckable(true);
    // Unlike activated, toggled also reacts to setChecked in code. fillFrom sets the member to the
    // same value first, so the write here changes nothing then.
    connect(m_skinSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        m_skin = on;
        Q_EMIT edited();
    });
    m_facialSwitch = new ToggleSwitch;
    m_facialSwitch->setCheckable(true);
    connect(m_facialSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        m_facial = on;
        Q_EMIT edited();
    });
    m_bellezaLayout->addWidget(
        switchRow(QStringLiteral("Skin Analyzer"), QStringLiteral("¿Se realizó análisis de piel?"), m_skinSwitch));
    m_bellezaLayout->addWidget(
        switchRow(QStringLiteral("Hizo Facial"), QStringLiteral("¿El cliente ya hizo un facial?"), m_facialSwitch));

    // Needed for the starting country: setPais returns early when the country is unchanged and
    // would skip these.
    refreshPhoneRow();
    refreshDocumentLabels();
}

// Puts the owner's widgets below the fields, then a stretch that keeps the content at the top.
// Meant to be called once, as widgets added afterwards would land under the stretch. A null widget
// is skipped, but its tab still gets the stretch.
void ClienteFormWidget::addToBothTabs(QWidget* general, QWidget* belleza) {
    if (general) m_generalLayout->addWidget(general);
    m_generalLayout->addStretch();
    if (belleza) m_bellezaLayout->addWidget(belleza);
    m_bellezaLayout->addStretch();
}

void ClienteFormWidget::seguirCambios(UnsavedChanges* changes) const {
    for (FormField* f :
         {m_nombres, m_apellidos, m_celular, m_cumpleField, m_ciudad, m_email, m_documento, m_direccion, m_barrio})
        changes->track(f->edit());
    for (QWidget* input :
         std::initializer_list<QWidget*>{m_generoBox, m_tipoBox, m_pielBox, m_necesidad, m_skinSwitch, m_facialSwitch})
        changes->track(input);
    // Tracks the id rather than the box, since refreshEmpresaBox rebuilds the box and its index
    // can move when the companies arrive, with no change by the user. The lambda holds `this`, so
    // the form has to outlive its use.
    changes->trackExtra([this] { return m_empresaId ? QVariant(*m_empresaId) : QVariant(); });
}

FormField* ClienteFormWidget::field(const QString& name) const {
    if (name == QLatin1String("nombres")) return m_nombres;
    if (name == QLatin1String("apellidos")) return m_apellidos;
    if (name == QLatin1String("celular")) return m_celular;
    if (name == QLatin1String("email")) return m_email;
    if (name == QLatin1String("documento")) return m_documento;
    if (name == QLatin1String("direccion")) return m_direccion;
    if (name == QLatin1String("barrio")) return m_barrio;
    if (name == QLatin1String("ciudad")) return m_ciudad;
    if (name == QLatin1String("cumple")) return m_cumpleField;
    return nullptr;
}

void ClienteFormWidget::fillFrom(const Cliente& c) {
    // Silences the form's own signals, so filling it doesn't count as an edit. The children's
    // signals still run, which lets a city that arrives clear its error.
    const QSignalBlocker block(this);
    m_nombres->setText(c.nombres.value_or(QString()));
    m_apellidos->setText(c.apellidos.value_or(QString()));
    m_email->setText(c.email.value_or(QString()));
    m_celular->setText(c.celular.value_or(QString()));
    m_documento->setText(c.documento.value_or(QString()));
    m_direccion->setText(c.direccion.value_or(QString()));
    m_barrio->setText(c.barrio.value_or(QString()));
    m_ciudad->setText(c.ciudad.value_or(QString()));
    m_necesidad->setPlainText(c.necesidad.value_or(QString()));
    m_tipoDocumento = c.tipoDocumento.value_or(QStringLiteral("CC"));
    // A code the box doesn't list selects nothing (-1), but the member keeps it, so datos returns
    // it unchanged. Gender and skin type work the same way.
    m_tipoBox->setCurrentIndex(m_tipoBox->findData(m_tipoDocumento));
    m_genero = c.genero.value_or(QStringLiteral("Dama"));
    m_generoBox->setCurrentIndex(m_generoBox->findData(m_genero));
    m_empresaId = c.empresaId;
    // The id has to be set first, as the refresh selects by it. If the companies aren't loaded
    // yet, the box shows "Sin empresa" until setEmpresas brings the entry.
    refreshEmpresaBox();
    setCumple(c.cumple);
    m_tipoPiel = ClienteForm::capitalizeSkinType(c.tipoPiel);
    m_pielBox->setCurrentIndex(m_tipoPiel ? m_pielBox->findData(*m_tipoPiel) : -1);
    m_skin = c.skinAnalizer.value_or(false);
    m_facial = c.hizoFacial.value_or(false);
    m_skinSwitch->setChecked(m_skin);
    m_facialSwitch->setChecked(m_facial);
}

ClienteDatos ClienteFormWidget::datos() const {
    ClienteDatos d;
    const bool referral = m_mode == Mode::Referral;
    d.nombres = m_nombres->text();
    d.apellidos = m_apellidos->text();
    // Drops white space put in for reading: "300 123 4567" becomes "3001234567".
    d.celular = m_celular->text().remove(QRegularExpression(QStringLiteral("\\s")));
    // A referral leaves out the hidden fields: whatever fillFrom may have put there is replaced by
    // an empty text, or by CC for the document type.
    d.email = referral ? QString() : m_email->text();
    d.tipoDocumento = referral ? QStringLiteral("CC") : m_tipoDocumento;
    d.documento = referral ? QString() : m_documento->text();
    d.direccion = referral ? QString() : m_direccion->text();
    d.barrio = referral ? QString() : m_barrio->text();
    d.ciudad = m_ciudad->text();
    d.genero = m_genero;
    if (!referral) d.cumple = m_cumple;
    d.idEmpresa = m_empresaId;
    if (referral) d.esProspecto = true;
    d.tipoPiel = m_tipoPiel;
    const QString necesidad = m_necesidad->toPlainText();
    // Left unset when blank, whereas the line fields pass on their empty text.
    if (!necesidad.isEmpty()) d.necesidad = necesidad;
    d.skinAnalizer = m_skin;
    d.hizoFacial = m_facial;
    return d;
}

bool ClienteFormWidget::validateGeneral() {
    std::vector<FormField*> fields{m_nombres, m_apellidos, m_celular};
    if (m_mode != Mode::Referral) fields.push_back(m_email);
    if (m_mode == Mode::Edit) fields.push_back(m_ciudad);
    // Outside edit mode a missing city is pointed out but isn't among `fields`: with the rest
    // valid the message shows and the result is still true.
    if (m_mode != Mode::Edit && m_ciudad->text().isEmpty())
        m_ciudad->setError(QStringLiteral("Por favor selecciona una ciudad"));
    const bool ok = FormField::validateAll(fields);
    // The checked fields are on the first tab, so their messages would stay hidden on the second.
    if (!ok) m_tabs->setCurrentIndex(0);
    return ok;
}

void ClienteFormWidget::setEmpresas(std::vector<Empresa> empresas) {
    m_empresas = std::move(empresas);
    refreshEmpresaBox();
}

void ClienteFormWidget::setEmpresasLoading(bool loading) {
    m_empresasLoading = loading;
    refreshEmpresaBox();
}

// Rebuilds the box from m_empresas. The choice lives in m_empresaId and not in the box, so it
// survives clear() and a list that arrives late.
void ClienteFormWidget::refreshEmpresaBox() {
    const QSignalBlocker block(m_empresaBox);
    m_empresaBox->clear();
    m_empresaBox->addItem(Theme::icon(QStringLiteral("business"), Theme::purple(), 18), QStringLiteral("Sin empresa"));
    // One entry per company id: the first one's place, the last one's name.
    std::vector<std::pair<qint64, QString>> entries;
    for (const Empresa& e : m_empresas) {
        if (!e.id) continue;
        const QString nombre = e.nombre.value_or(QString());
        // Ids 7 "A", 9 "B", 7 "C" end as 7 "C", 9 "B".
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& p) { return p.first == *e.id; });
        if (it == entries.end())
            entries.emplace_back(*e.id, nombre);
        else
            it->second = nombre;
    }
    for (const auto& [id, nombre] : entries) m_empresaBox->addItem(nombre, QVariant::fromValue<qint64>(id));
    // No id selects entry 0. An id that isn't listed makes findData give -1, which is shown as
    // entry 0 too, while m_empresaId stays as it is and is still returned by datos.
    const int index = m_empresaId ? m_empresaBox->findData(QVariant::fromValue<qint64>(*m_empresaId)) : 0;
    m_empresaBox->setCurrentIndex(index < 0 ? 0 : index);
    m_empresaField->setToolTip(m_empresasLoading ? QStringLiteral("Cargando empresas...") : QString());
    m_empresaBox->setItemIcon(
        0, Theme::icon(m_empresasLoading ? QStringLiteral("hourglass_empty") : QStringLiteral("business"),
                       Theme::purple(), 18));
}

void ClienteFormWidget::setPais(const QString& pais) {
    if (pais.isEmpty() || pais == m_pais) return;
    // Set before the refreshes, which read it. A phone already typed isn't masked again here; the
    // next keystroke does that.
    m_pais = pais;
    refreshPhoneRow();
    refreshDocumentLabels();
}

void ClienteFormWidget::refreshPhoneRow() {
    m_paisBox->setPais(m_pais);
    const QString mask = PaisFormato::phoneMask(m_pais);
    m_celular->edit()->setPlaceholderText(mask);
}

void ClienteFormWidget::refreshDocumentLabels() {
    for (int i = 0; i < m_tipoBox->count(); ++i)
        m_tipoBox->setItemText(i, ClienteForm::getDocumentTypeLabel(m_pais, m_tipoBox->itemData(i).toString()));
    // Relabelling leaves the codes in the item data, so the choice is found again by its code
    // whatever the country.
    m_tipoBox->setCurrentIndex(m_tipoBox->findData(m_tipoDocumento));
}

void ClienteFormWidget::setCiudad(const QString& nombre) { m_ciudad->setText(nombre); }

void ClienteFormWidget::setCumple(std::optional<QDateTime> cumple) {
    m_cumple = std::move(cumple);
    // The field shows day and month, while m_cumple keeps the full value for datos. Without a date
    // the field is emptied.
    m_cumpleField->setText(ClienteForm::birthdayText(m_cumple));
}

// Loads the companies for the box. A failed load is logged and not shown, and the list stays as it
// was; the company is optional, so the form remains usable.
QCoro::Task<> ClienteFormWidget::cargarEmpresas() {
    ScreenGuard guard(this);
    setEmpresasLoading(true);
    EmpresaService service;
    try {
        auto load = service.obtenerEmpresas();
        ServiceResultOf<std::vector<Empresa>> result = co_await std::move(load);
        // The form may have been destroyed while the call was awaited, so the guard is tested
        // after the wait and before a member is touched; the catch does the same.
        if (!guard) co_return;
        if (result.success) setEmpresas(result.data.value_or(std::vector<Empresa>{}));
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "error al cargar empresas:" << failureText(e);
        if (!guard) co_return;
    }
    // Reached after success and failure alike, so the hourglass goes away in both cases.
    setEmpresasLoading(false);
}
