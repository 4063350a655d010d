#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// Uploads profile photos to the image host and builds their delivery
// address. One shared instance for the process.
class CloudinaryService {
public:
    using Json = nlohmann::ordered_json;

    static CloudinaryService& instance();

    // Never throws: every failure is {"success": false, "error": ...}.
    QCoro::Task<Json> uploadImage(QString filePath, QString publicId);
    QCoro::Task<Json> uploadProfileImage(QString filePath, qint64 idUsuario, qint64 idConsultora, QString nombres,
                                         QString apellidos);
    QString buildProfileImageUrl(const QString& fileName) const;

    // Internals, public for their tests.
    static QString uploadEndpoint();
    static QString _cleanString(const QString& text);
    static QString _generateProfileFileName(qint64 idUsuario, qint64 idConsultora, const QString& nombres,
                                            const QString& apellidos, const QDateTime& now);
    static std::optional<QString> _extractFileNameFromUrl(const QString& url);

private:
    CloudinaryService() = default;
};
