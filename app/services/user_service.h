#pragma once

#include <QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

// User accounts. Thrown failures, unwrapped.
class UserService {
public:
    UserService();
    explicit UserService(QString baseUrl);

    // The decoded user object.
    QCoro::Task<nlohmann::ordered_json> getUserById(QString token, qint64 id);

private:
    QString m_baseUrl;
};
