/*
 * Edits a consultant's public profile: a photo and seven text fields. The photo has two sources,
 * m_urlFoto for the stored one and m_picked for a local file not yet uploaded, and refreshPhoto()
 * derives the picture and the delete button from them. A picked file is uploaded only on save,
 * before the profile is sent, whereas a deletion reaches the server at once. Both operations hold
 * m_loading through setLoading(), and going back reports a deletion to the screen below.
 */
#include "screens/profile/edit_social_profile_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "navigator.h"
#include "services/http/service_exception.h"
#include "platform/app_context.h"
#include "platform/image_picker.h"
#include "screens/profile/profile_form.h"
#include "screens/profile/profile_helpers.h"
#include "services/cloudinary_service.h"
#include "services/session.h"
#include "widgets/app_bar.h"
#include "widgets/network_image.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "utils/log.h"

namespace {

// Scales the picture to cover the square, centres it and clips it to a circle. A 400x200 source at
// size 80 becomes 160x80 and is drawn at x = (80 - 160) / 2 = -40, so 40 pixels are lost on each
// side. A null source, such as an unreadable file, leaves the result transparent.
QPixmap circular(const QPixmap& source, int size) {
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(0, 0, size, size);
    p.setClipPath(clip);
    const QPixmap scaled = source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawPixmap((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    return out;
}

}  // namespace

EditSocialProfileScreen::EditSocialProfileScreen(Consultora consultora, QWidget* parent)
    : QWidget(parent), m_consultora(std::move(consultora)) {
    setObjectName(QStringLiteral("EditSocialProfileScreen"));
    // A working copy: a deletion resets it, and guardar() sends it when no new photo was picked.
    m_urlFoto = m_consultora.urlFoto;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Editar Perfil Social"));
    // The bar's arrow takes the same path as the navigator's back request, so both ask about
    // unsaved changes.
    connect(bar, &AppBar::backRequested, this, [this] { handleBack(); });
    layout->addWidget(bar);

    QVBoxLayout* form = profile::columnaDeFormulario(layout);

    m_photo = new QStackedWidget;
    m_photo->setFixedSize(80, 80);
    auto* icon = Theme::iconLabel("person", Theme::purple(), 48);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(80, 80);
    Theme::setRole(icon, "avatarTile");
    m_pickedLabel = new QLabel;
    m_stored = new NetworkImage;
    m_stored->setCircular(true);
    m_stored->setFit(NetworkImage::Fit::Cover);
    // The icon has to be added first, because refreshPhoto() selects it by index 0.
    m_photo->addWidget(icon);
    m_photo->addWidget(m_pickedLabel);
    m_photo->addWidget(m_stored);
    // The current page is checked because a load can fail late, when a picked photo is already
    // showing and must not be replaced.
    connect(m_stored, &NetworkImage::stateChanged, this, [this](NetworkImage::State state) {
        // A stored photo that cannot be loaded shows the placeholder picture.
        if (state == NetworkImage::State::Failed && m_photo->currentWidget() == m_stored) {
            m_pickedLabel->setPixmap(circular(QPixmap(QStringLiteral(":/images/no_image.jpg")), 80));
            m_photo->setCurrentWidget(m_pickedLabel);
        }
    });
    form->addWidget(m_photo, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cambiar = new QPushButton(Theme::icon("photo_camera", Theme::purple(), 20), QStringLiteral("Cambiar Foto"));
    Theme::setVariant(m_cambiar, "outlined");
    m_eliminar = new QPushButton(Theme::icon("delete", Theme::error(), 20), QStringLiteral("Eliminar foto"));
    Theme::setVariant(m_eliminar, "text");
    buttons->addWidget(m_cambiar);
    buttons->addWidget(m_eliminar);
    buttons->addStretch();
    form->addLayout(buttons);
    connect(m_cambiar, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al elegir la foto: "), pickImage()); });
    connect(m_eliminar, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al eliminar la foto: "), eliminarFoto()); });

    auto make = [](const QString& label, const std::optional<QString>& value) {
        return profile::campo(label, profile::text(value));
    };
    m_cargo = make("Cargo", m_consultora.cargo);
    const QString cargo = profile::text(m_consultora.cargo).trimmed();
    // A missing or blank role shows this default, which is then stored by the next save even if
    // the user never touched the field.
    m_cargo->setText(cargo.isEmpty() ? QStringLiteral("CONSULTORA DE BELLEZA") : cargo);
    m_instagram = make("Instagram", m_consultora.instagram);
    m_correo = make("Correo", m_consultora.correo);
    m_correo->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_youtube = make("YouTube", m_consultora.youtube);
    m_tiktok = make("TikTok", m_consultora.tiktok);
    m_facebook = make("Facebook", m_consultora.facebook);
    m_website = make("Sitio Web", m_consultora.website);
    for (FormField* f : {m_cargo, m_instagram, m_correo, m_youtube, m_tiktok, m_facebook, m_website})
        form->addWidget(f);

    m_guardar = new BusyButton(BusyButton::Look::SpinnerInPlace, QStringLiteral("Guardar"));
    connect(m_guardar->button(), &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al guardar: "), guardar()); });
    FormField::submitOnEnter(this, [this] { m_guardar->button()->click(); });
    form->addWidget(m_guardar);
    form->addStretch();
    refreshPhoto();
    // Created after the fields are filled, so the default role is part of the starting state. It
    // follows the text fields only; handleBack() looks at the picked photo itself.
    m_changes = new UnsavedChanges(this);
    for (FormField* f : {m_cargo, m_instagram, m_correo, m_youtube, m_tiktok, m_facebook, m_website})
        m_changes->track(f->edit());
}

// Handles the leaving itself and therefore returns true on both paths. A picked photo brings its
// own question; otherwise the tracker decides whether to ask.
bool EditSocialProfileScreen::handleBack() {
    // Leaving after a deletion reports true so the profile reloads.
    auto leave = [this] {
        if (Navigator* nav = Navigator::of(this)) nav->popScreen(this, m_fotoEliminada);
    };
    const bool changed = m_picked.has_value();
    if (changed) {
        // A chosen photo not yet saved counts as a change too.
        auto ask = [](QPointer<EditSocialProfileScreen> self, std::function<void()> leave) -> QCoro::Task<> {
            QCoro::Task<bool> question = UnsavedChanges::confirmDiscard(self.data());
            const bool salir = co_await std::move(question);
            // leave captures a raw this, so it may run only while the screen still exists.
            if (self && salir) leave();
        };
        // The screen pointer and leave are passed as parameters, which are copied into the
        // coroutine's frame. Captures would live in the lambda object, which is gone once
        // handleBack() returns with the question still open.
        QCoro::Task<> asking = ask(QPointer<EditSocialProfileScreen>(this), leave);
        QCoro::connect(std::move(asking), this, [] {});
        return true;
    }
    // A false answer means there was nothing to ask, so the screen closes right away.
    if (!m_changes->interceptBack(leave)) leave();
    return true;
}

FormField* EditSocialProfileScreen::field(const QString& name) const {
    if (name == "cargo") return m_cargo;
    if (name == "instagram") return m_instagram;
    if (name == "correo") return m_correo;
    if (name == "youtube") return m_youtube;
    if (name == "tiktok") return m_tiktok;
    if (name == "facebook") return m_facebook;
    if (name == "website") return m_website;
    return nullptr;
}

// A picked file wins over the stored photo, and the icon is the last resort. Call it after each
// change to m_picked or m_urlFoto, as nothing else brings the picture in line with them.
void EditSocialProfileScreen::refreshPhoto() {
    if (m_picked) {
        m_pickedLabel->setPixmap(circular(QPixmap(*m_picked), 80));
        m_photo->setCurrentWidget(m_pickedLabel);
    } else if (m_urlFoto && !m_urlFoto->isEmpty()) {
        m_stored->setUrl(CloudinaryService::instance().buildProfileImageUrl(*m_urlFoto));
        m_photo->setCurrentWidget(m_stored);
    } else {
        m_photo->setCurrentIndex(0);
    }
    // Follows the stored photo, not the picture on view: with a picked file and no stored photo
    // there is nothing on the server to delete.
    m_eliminar->setVisible(m_urlFoto && !m_urlFoto->isEmpty());
    Q_EMIT stateChanged();
}

void EditSocialProfileScreen::setLoading(bool loading) {
    m_loading = loading;
    m_guardar->setBusy(loading);
    // A deletion and a save must not overlap: the save could write back the
    // photo just deleted.
    m_cambiar->setEnabled(!loading);
    m_eliminar->setEnabled(!loading);
    Q_EMIT stateChanged();
}

// Only remembers the chosen file and shows it; the upload waits for guardar().
QCoro::Task<> EditSocialProfileScreen::pickImage() {
    if (m_loading) co_return;
    ScreenGuard guard(this);
    const std::optional<QString> file = co_await AppContext::instance().imagePicker().pickImage(this, 80);
    // m_loading is read again because a save or a deletion may have started while the picker was
    // open. Without a file, an earlier pick stays in place.
    if (!guard || !file || m_loading) co_return;
    m_picked = file;
    refreshPhoto();
}

// Deletes the stored photo at once, without waiting for a save. The local state changes only after
// the service call succeeds, so a failure leaves the photo as it was.
QCoro::Task<> EditSocialProfileScreen::eliminarFoto() {
    if (m_loading) co_return;
    ScreenGuard guard(this);
    setLoading(true);
    QString failure;
    bool ok = false;
    try {
        const QString token = co_await Session::requireToken();
        if (!guard) co_return;
        co_await m_consultoraService.eliminarFotoPerfil(m_consultora.id, token);
        if (!guard) co_return;
        m_urlFoto.reset();
        // A picked file not yet saved is dropped too, so the icon appears.
        m_picked.reset();
        // Read by handleBack(): leaving without a save must still report that the profile changed.
        m_fotoEliminada = true;
        ok = true;
    } catch (const std::exception& e) {
        failure = userMessage(e);
    }
    if (!guard) co_return;
    setLoading(false);
    refreshPhoto();
    if (ok)
        SnackBar::success(this, QStringLiteral("✅ Foto eliminada de tu perfil"), 4000);
    else
        SnackBar::error(this, QStringLiteral("❌ Error al eliminar la foto: ") + failure);
}

namespace {

// The upload's failure in words a person can act on; the host's own texts
// (English, internal) stay in the log.
QString uploadFailure(const nlohmann::ordered_json& answer) {
    // A numeric status decides first: 413 gets its own message and another code, say 500, is
    // quoted. Without one, the error text is searched for known fragments.
    const auto status = answer.find("status_code");
    if (status != answer.end() && status->is_number_integer()) {
        const int code = status->get<int>();
        if (code == 413) return QStringLiteral("la imagen supera el tamaño máximo permitido (10 MB).");
        return QStringLiteral("el servidor de imágenes respondió con el código %1.").arg(code);
    }
    const auto error = answer.find("error");
    // An absent or non-text error becomes an empty string, which matches neither fragment and ends
    // in the connection message.
    const QString text =
        error != answer.end() && error->is_string() ? QString::fromStdString(error->get<std::string>()) : QString();
    if (text.contains(QLatin1String("No se pudo leer el archivo")))
        return QStringLiteral("no se pudo leer la imagen elegida.");
    if (text.contains(QLatin1String("TimeoutException")))
        return QStringLiteral("el servidor de imágenes no respondió a tiempo.");
    return QStringLiteral("no se pudo conectar con el servidor de imágenes.");
}

}  // namespace

// Uploads the file and returns the name the host gave it. A refused upload and an exception both
// end as one ServiceException, which guardar() catches. No member is read after the wait, so the
// check for a closed screen is left to the caller.
QCoro::Task<QString> EditSocialProfileScreen::uploadImageToCloudinary(QString file) {
    QString failure;
    try {
        auto upload = CloudinaryService::instance().uploadProfileImage(file, m_consultora.idUsuario, m_consultora.id,
                                                                       m_consultora.nombres, m_consultora.apellidos);
        const nlohmann::ordered_json answer = co_await std::move(upload);
        // A missing success flag counts as false, and the name is read only once it is known to be
        // a string.
        if (answer.value("success", false) && answer.contains("filename") && answer["filename"].is_string())
            co_return QString::fromStdString(answer["filename"].get<std::string>());
        qCDebug(lcUi).noquote() << "la subida de la foto falló";
        failure = uploadFailure(answer);
    } catch (const std::exception& e) {
        failure = userMessage(e);
    }
    // Thrown outside the try, so the handler above does not catch it and wrap it a second time.
    throw ServiceException(QStringLiteral("Error al subir la imagen: ") + failure);
}

// Uploads a picked photo first, then sends the profile with its name. If the second step fails,
// m_picked is still set and the next attempt uploads the file again.
QCoro::Task<> EditSocialProfileScreen::guardar() {
    if (m_loading) co_return;
    ScreenGuard guard(this);
    setLoading(true);
    const bool conFoto = m_picked.has_value();
    QString failure;
    bool ok = false;
    try {
        const QString token = co_await Session::requireToken();
        if (!guard) co_return;
        // Without a new photo the current one is sent back; after a deletion this is empty, so the
        // old photo is not restored.
        std::optional<QString> foto = m_urlFoto;
        if (m_picked) {
            const QString nombre = co_await uploadImageToCloudinary(*m_picked);
            if (!guard) co_return;
            foto = nombre;
        }
        co_await m_consultoraService.editarPerfilSocial(
            m_cargo->text().trimmed(), m_correo->text().trimmed(), m_facebook->text().trimmed(), m_consultora.id,
            m_instagram->text().trimmed(), m_tiktok->text().trimmed(), token, foto, m_website->text().trimmed(),
            m_youtube->text().trimmed());
        if (!guard) co_return;
        ok = true;
    } catch (const std::exception& e) {
        failure = userMessage(e);
    }
    if (!guard) co_return;
    setLoading(false);
    // On failure the screen stays open with the texts and the picked photo, ready for another try.
    if (!ok) {
        SnackBar::error(this, QStringLiteral("❌ Error al guardar: ") + failure);
        co_return;
    }
    SnackBar::success(
        this, conFoto ? QStringLiteral("✅ Perfil actualizado con nueva foto") : QStringLiteral("✅ Perfil actualizado"));
    // Pops directly and not through handleBack(), so no question about unsaved changes appears
    // after a save.
    if (Navigator* nav = Navigator::of(this)) nav->popScreen(this, true);
}
