// g++ 12 destroys a temporary built with braces inside a co_await
// expression twice ("co_await f(Query{})", "co_await g({}, x)", a lambda
// passed in place). The code builds such an argument as a named local and
// awaits a named task; this reads every source file of the application and
// names any co_await expression that holds a brace.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>

namespace {

// The text with comments and string and character literals blanked out
// (lines kept), so a brace in them is not taken for code.
QString codeOnly(const QString& text) {
    QString out = text;
    enum class In { Code, Line, Block, String, Char, Raw } in = In::Code;
    QString rawEnd;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
        switch (in) {
            case In::Code:
                if (c == u'/' && next == u'/')
                    in = In::Line;
                else if (c == u'/' && next == u'*')
                    in = In::Block;
                else if (c == u'R' && next == u'"') {
                    const qsizetype open = out.indexOf(u'(', i);
                    rawEnd = u')' + out.mid(i + 2, open - i - 2) + u'"';
                    in = In::Raw;
                } else if (c == u'"')
                    in = In::String;
                else if (c == u'\'' && !(i > 0 && out[i - 1].isLetterOrNumber()))
                    in = In::Char;
                continue;
            case In::Line:
                if (c == u'\n')
                    in = In::Code;
                else
                    out[i] = u' ';
                continue;
            case In::Block:
                if (c == u'*' && next == u'/') {
                    out[i] = out[i + 1] = u' ';
                    ++i;
                    in = In::Code;
                } else if (c != u'\n') {
                    out[i] = u' ';
                }
                continue;
            case In::Raw:
                if (out.mid(i, rawEnd.size()) == rawEnd) {
                    i += rawEnd.size() - 1;
                    in = In::Code;
                } else if (c != u'\n') {
                    out[i] = u' ';
                }
                continue;
            case In::String:
            case In::Char:
                if (c == u'\\') {
                    out[i] = u' ';
                    if (i + 1 < out.size()) out[++i] = u' ';
                } else if (c == (in == In::String ? u'"' : u'\'')) {
                    in = In::Code;
                } else if (c != u'\n') {
                    out[i] = u' ';
                }
                continue;
        }
    }
    return out;
}

// "file:line: text" of every co_await whose expression holds a brace: the
// expression runs to the ';' or to the parenthesis that closes around it.
QStringList bracesInAwaits(const QString& name, const QString& code) {
    QStringList found;
    qsizetype at = 0;
    while ((at = code.indexOf(QStringLiteral("co_await"), at)) >= 0) {
        const bool word = (at == 0 || !(code[at - 1].isLetterOrNumber() || code[at - 1] == u'_')) &&
                          !(at + 8 < code.size() && (code[at + 8].isLetterOrNumber() || code[at + 8] == u'_'));
        qsizetype i = at + 8;
        int depth = 0;
        bool brace = false;
        for (; word && i < code.size(); ++i) {
            const QChar c = code[i];
            if (c == u'(' || c == u'[') ++depth;
            if (c == u')' || c == u']') {
                if (--depth < 0) break;
            }
            if (c == u';' || (c == u',' && depth == 0)) break;
            if (c == u'{') {
                brace = true;
                break;
            }
        }
        if (brace) {
            const qsizetype line = code.left(at).count(u'\n') + 1;
            const qsizetype eol = code.indexOf(u'\n', at);
            found << QStringLiteral("%1:%2: %3").arg(name).arg(line).arg(code.mid(at, eol - at).simplified());
        }
        at += 8;
    }
    return found;
}

}  // namespace

TEST(CoroutineRule, NoBracedTemporaryInsideACoAwaitExpression) {
    // A planted case and the shapes that are fine, so the reader is known to work.
    EXPECT_EQ(bracesInAwaits("x", codeOnly("auto a = co_await f(Query{}, b);")).size(), 1);
    EXPECT_EQ(bracesInAwaits("x", codeOnly("co_await g([] { return 1; });")).size(), 1);
    EXPECT_TRUE(bracesInAwaits("x", codeOnly("if (co_await f(a)) {\n x(); }")).isEmpty());
    EXPECT_TRUE(bracesInAwaits("x", codeOnly("co_await f(\"{\"); // co_await g({})")).isEmpty());
    EXPECT_TRUE(bracesInAwaits("x", codeOnly("T t{co_await f(a), b};")).isEmpty());

    const QDir app(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../app"));
    ASSERT_TRUE(app.exists()) << app.path().toStdString();
    QStringList found;
    int files = 0;
    QDirIterator it(app.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++files;
        found << bracesInAwaits(app.relativeFilePath(file.fileName()), codeOnly(QString::fromUtf8(file.readAll())));
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(found.isEmpty()) << "build these as named locals, then co_await the named task:\n"
                                 << found.join(u'\n').toStdString();
}

// The session is read in one place: services/session.* asks AuthService for
// the stored token and consultant id, and everything else asks Session.
TEST(SessionRule, OnlySessionAsksAuthServiceForTheStoredSession) {
    const QDir app(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../app"));
    ASSERT_TRUE(app.exists()) << app.path().toStdString();
    // AuthService::getToken(), m_auth.getIdConsultora(), authService->getToken() ...
    const QRegularExpression asks(
        QStringLiteral(R"((AuthService::|\w*[Aa]uth\w*\s*(\.|->)\s*)(getToken|getIdConsultora)\s*\()"));
    ASSERT_TRUE(asks.match(QStringLiteral("co_await m_auth.getIdConsultora();")).hasMatch());
    ASSERT_TRUE(asks.match(QStringLiteral("co_await AuthService::getToken();")).hasMatch());
    ASSERT_FALSE(asks.match(QStringLiteral("co_await push.getToken();")).hasMatch());
    QStringList found;
    QDirIterator it(app.path(), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString name = app.relativeFilePath(file.fileName());
        if (name == QLatin1String("services/session.cpp") || name.startsWith(QLatin1String("services/auth_"))) continue;
        const QString code = codeOnly(QString::fromUtf8(file.readAll()));
        for (auto m = asks.globalMatch(code); m.hasNext();) {
            const QRegularExpressionMatch hit = m.next();
            found << name + QLatin1Char(':') + QString::number(code.left(hit.capturedStart()).count(u'\n') + 1);
        }
    }
    EXPECT_TRUE(found.isEmpty()) << "read the session through Session (services/session.h):\n"
                                 << found.join(u'\n').toStdString();
}
