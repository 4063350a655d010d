/*
 * Sends a local image to the image host as a form post and reports the outcome as a JSON object.
 * uploadProfileImage builds a public_id from the user's ids, cleaned names and clock time, awaits
 * uploadImage with it, then reads the stored file's name back out of the returned secure_url. The
 * reported filename therefore comes from the host's answer, not from the id that was sent.
 * Address, cloud name and preset are read from Settings at each use, so the shared instance holds
 * no state of its own.
 */
#include "services/cloudinary_service.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <exception>

#include "config/settings.h"
#include "platform/app_context.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/service_exception.h"
#include "utils/clock.h"
#include "utils/log.h"

namespace {

// The version segment of every profile photo address is fixed.
const QString kProfileFolderPath = QStringLiteral("/image/upload/v1753805809/profile_pictures/");

// Rethrows the captured exception so that the handlers can sort it by type. Something not derived
// from std::exception falls through the empty handler to the fixed text. The pointer must not be
// null, since std::rethrow_exception requires a real exception.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return failureText(e);
    } catch (...) {
    }
    return QStringLiteral("error desconocido");
}

// A key missing from the answer is written as null, so callers find all six keys and must test for
// null rather than for absence. Running it again on its own output, as uploadProfileImage does,
// gives the same object.
CloudinaryService::Json successResult(const CloudinaryService::Json& answer) {
    CloudinaryService::Json r = CloudinaryService::Json::object();
    r["success"] = true;
    for (const char* key : {"public_id", "secure_url", "url", "width", "height", "format"})
        r[key] = answer.contains(key) ? answer[key] : CloudinaryService::Json(nullptr);
    return r;
}

}  // namespace

CloudinaryService& CloudinaryService::instance() {
    // Built on the first call; the language makes this initialisation happen once even when
    // several threads arrive together.
    static CloudinaryService service;
    return service;
}

QString CloudinaryService::uploadEndpoint() {
    const Settings& s = Settings::instance();
    return s.cloudinaryApiBase + QStringLiteral("/v1_1/") + s.cloudinaryCloudName + QStringLiteral("/image/upload");
}

// The name is joined on as given, with no encoding, so it must already be fit for a URL path.
QString CloudinaryService::buildProfileImageUrl(const QString& fileName) const {
    const Settings& s = Settings::instance();
    return s.cloudinaryDeliveryBase + u'/' + s.cloudinaryCloudName + kProfileFolderPath + fileName;
}

// Both strings are taken by value because the coroutine outlives the call expression: a reference
// could dangle once the upload suspends.
QCoro::Task<CloudinaryService::Json> CloudinaryService::uploadImage(QString filePath, QString publicId) {
    try {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(("No se pudo leer el archivo: " + file.errorString()).toStdString());
        // The whole file is held in memory, and Base64 makes four characters of every three bytes:
        // a 3 MB photo becomes 4 MB of text before form encoding adds more.
        const QByteArray base64 = file.readAll().toBase64();
        file.close();

        const qsizetype dot = filePath.lastIndexOf(u'.');
        const QString extension = dot >= 0 ? filePath.mid(dot + 1) : filePath;
        QList<QPair<QString, QString>> fields;
        fields.append({QStringLiteral("file"),
                       QStringLiteral("data:") + extension + QStringLiteral(";base64,") + QString::fromLatin1(base64)});
        fields.append({QStringLiteral("upload_preset"), Settings::instance().cloudinaryUploadPreset});
        // Exactly one of the two fields is sent: a caller's public_id, or the folder when the id
        // is empty.
        if (!publicId.isEmpty()) {
            fields.append({QStringLiteral("public_id"), publicId});
            qCDebug(lcServices).noquote() << "Usando public_id personalizado: " + publicId;
        } else {
            fields.append({QStringLiteral("folder"), QStringLiteral("profile_pictures")});
            qCDebug(lcServices).noquote() << "Usando folder por defecto: profile_pictures";
        }

        const QString endpoint = uploadEndpoint();
        qCDebug(lcServices).noquote() << "URL de upload: " + endpoint;

        // A photo may take longer than an ordinary call: its own time-out.
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(endpoint);
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        // Base64 text can hold '+', '/' and '='. In a form body a bare '+' is read as a space, and
        // '&' and '=' separate fields, so keys and values are percent-encoded and only the
        // separators added here stay bare.
        for (const auto& [key, value] : fields) {
            if (!request.body.isEmpty()) request.body += '&';
            request.body += key.toUtf8().toPercentEncoding() + '=' + value.toUtf8().toPercentEncoding();
        }
        request.timeout = Http::uploadTimeout();
        QCoro::Task<HttpResponse> sending = Http::send(std::move(request));
        const HttpResponse response = co_await std::move(sending);
        // A refused upload returns here with its status_code; a failure that ends in the handler
        // below carries only the error text.
        if (!Api::accepted(response)) {
            qCDebug(lcServices) << "Cloudinary rechazó la imagen, HTTP" << response.status;
            Json r = Json::object();
            r["success"] = false;
            r["error"] = "Failed to upload image";
            r["status_code"] = response.status;
            co_return r;
        }
        const Json answer = response.json();
        // Valid JSON may still be an array or a plain value, which successResult could not look up
        // by key. The throw lands in the handler below and becomes a failure result.
        if (!answer.is_object()) throw FormatException(QStringLiteral("la respuesta no es un objeto JSON"));
        co_return successResult(answer);
    } catch (...) {
        const QString message = errorText(std::current_exception());
        qCDebug(lcServices).noquote() << "Exception uploading image: " + message;
        Json r = Json::object();
        r["success"] = false;
        r["error"] = message.toStdString();
        co_return r;
    }
}

QCoro::Task<CloudinaryService::Json> CloudinaryService::uploadProfileImage(QString filePath, qint64 idUsuario,
                                                                           qint64 idConsultora, QString nombres,
                                                                           QString apellidos) {
    // The time comes from the application's clock, so a replaced clock also decides the generated
    // name.
    const QString publicId =
        _generateProfileFileName(idUsuario, idConsultora, nombres, apellidos, AppContext::instance().clock().now());
    qCDebug(lcServices).noquote() << "Nombre de archivo generado: " + publicId;
    Json result = co_await uploadImage(filePath, publicId);
    qCDebug(lcServices).noquote() << "Resultado de uploadImage: " + QString::fromStdString(result.dump());
    // A missing flag counts as failure. The failed result is passed on unchanged, so it has no
    // "filename" key.
    if (!result.value("success", false)) co_return result;

    // successResult may have put null here, and get<std::string>() on null throws. No try
    // surrounds this code, so the type is tested first and an empty address stands in.
    const QString secureUrl =
        result["secure_url"].is_string() ? QString::fromStdString(result["secure_url"].get<std::string>()) : QString();
    const std::optional<QString> fileName = _extractFileNameFromUrl(secureUrl);
    qCDebug(lcServices).noquote() << "Nombre de archivo extraído: " + fileName.value_or(QString());
    qCDebug(lcServices).noquote() << "URL completa: " + buildProfileImageUrl(fileName.value_or(QString()));
    Json r = successResult(result);
    // With no usable address the extraction yields nullopt and "filename" is null, yet the result
    // stays a success because the image was accepted.
    r["filename"] = fileName ? Json(fileName->toStdString()) : Json(nullptr);
    co_return r;
}

// Reduces a name to a-z and 0-9: "María José" is lowered, loses its accents and then its space,
// giving "mariajose". Lowering comes first because the table lists only small letters. A name with
// no such characters left gives an empty string.
QString CloudinaryService::_cleanString(const QString& text) {
    QString t = text.toLower();
    static const std::pair<const char16_t*, char16_t> replacements[] = {
        {u"áàäâã", u'a'}, {u"éèëê", u'e'}, {u"íìïî", u'i'}, {u"óòöôõ", u'o'}, {u"úùüû", u'u'}, {u"ñ", u'n'}};
    for (const auto& [from, to] : replacements)
        for (const char16_t* c = from; *c; ++c) t.replace(QChar(*c), QChar(to));
    QString out;
    out.reserve(t.size());
    for (QChar ch : t) {
        const char16_t u = ch.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) out += ch;
    }
    return out;
}

// Ids 7 and 3 with "Ana" and "Núñez" start the name as "7_3_ana_nunez_"; the local day follows,
// and 14:07:09 ends it as "_140709". Time is kept to the second, so the same person within one
// second gets the same name.
QString CloudinaryService::_generateProfileFileName(qint64 idUsuario, qint64 idConsultora, const QString& nombres,
                                                    const QString& apellidos, const QDateTime& now) {
    const QDateTime local = now.toLocalTime();
    return QString::number(idUsuario) + u'_' + QString::number(idConsultora) + u'_' + _cleanString(nombres) + u'_' +
           _cleanString(apellidos) + u'_' + local.toString(QStringLiteral("yyyyMMdd")) + u'_' +
           local.toString(QStringLiteral("HHmmss"));
}

std::optional<QString> CloudinaryService::_extractFileNameFromUrl(const QString& url) {
    qCDebug(lcServices).noquote() << "Extrayendo nombre de archivo de URL: " + url;
    // Matches only a file directly under the folder at the very end of the address:
    // "/profile_pictures/a.jpg" captures "a.jpg", while "/profile_pictures/x/a.jpg" fails and is
    // left to the fallback.
    static const QRegularExpression pattern(QStringLiteral("/profile_pictures/([^/]+)$"));
    const QRegularExpressionMatch m = pattern.match(url);
    if (m.hasMatch()) {
        const QString name = m.captured(1);
        qCDebug(lcServices).noquote() << "Nombre de archivo extraído: " + name;
        return name;
    }
    const QUrl parsed(url);
    if (!parsed.isValid()) {
        qCDebug(lcServices).noquote() << "Error extrayendo nombre de archivo de URL: " + parsed.errorString();
        return std::nullopt;
    }
    // Empty parts are skipped so that the leading slash, or a trailing one, does not count as a
    // segment: "/x/a.jpg/" still ends in "a.jpg". A path of "/" alone leaves nothing and gives
    // nullopt.
    const QStringList segments = parsed.path().split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty()) {
        qCDebug(lcServices).noquote() << "No se pudo extraer nombre de archivo";
        return std::nullopt;
    }
    qCDebug(lcServices).noquote() << "Fallback - último segmento: " + segments.last();
    return segments.last();
}
