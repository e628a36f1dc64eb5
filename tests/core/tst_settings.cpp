#include "core/settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace parlova::core;
using namespace Qt::StringLiterals;

class SettingsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QString m_path;

    std::shared_ptr<QSettings> preferences() const {
        return std::make_shared<QSettings>(m_path, QSettings::IniFormat);
    }
    // The file as a user (or another program) leaves it.
    void writeFile(const QByteArray& contents) const {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

private Q_SLOTS:
    void init() {
        QVERIFY(m_folder.isValid());
        m_path = m_folder.filePath(u"parlova.conf"_s);
        QFile::remove(m_path);
    }

    void storedChoicesAreReadTolerantly() {
        const auto text = [](const char* value) {
            return QVariant(QString::fromUtf8(value));
        };
        const HoldKey standardKey = HoldKey::rightControl;
        const DictationLanguage automatic = DictationLanguage::automatic;
        const std::tuple<QVariant, QVariant, HoldKey, DictationLanguage> rows[] = {
            {QVariant(), QVariant(), standardKey, automatic},
            {text("fn"), text("de"), HoldKey::function, DictationLanguage::german},
            {text("commande-droite"), text("klingon"), HoldKey::rightCommand, automatic},
            // Blanks and tabs are trimmed; case, line breaks and no-break spaces matter.
            {text("option-droite "), text("\t pt-BR"), HoldKey::rightOption,
             DictationLanguage::brazilianPortuguese},
            {text("OPTION-DROITE"), text("pt-br"), standardKey, automatic},
            {text("fn\n"), text("\r\nes"), standardKey, automatic},
            {text("\u00A0fn"), text("en\u00A0"), standardKey, automatic},
            {QVariant(QByteArray("fn")), QVariant(1.5), standardKey, automatic},
        };
        for (const auto& [holdKey, language, key, expected] : rows)
            QCOMPARE(ParlovaSettings::fromStored(holdKey, language),
                     (ParlovaSettings{key, expected}));
    }

    void saveWritesExactlyTheTwoChoices() {
        writeFile("[General]\nrelayURL=https://relais.exemple.fr:8443\nrelayCertificate=/ca.pem\n");
        SettingsStore store(preferences());
        QVERIFY(store.save({HoldKey::rightControl, DictationLanguage::german}).ok());

        const QSettings written(m_path, QSettings::IniFormat);
        QCOMPARE(written.value("holdKey"), QVariant(u"controle-droite"_s));
        QCOMPARE(written.value("language"), QVariant(u"de"_s));
        // The override is the user's: saving leaves it as it was, and adds nothing else.
        QCOMPARE(written.value("relayURL"), QVariant(u"https://relais.exemple.fr:8443"_s));
        QStringList keys = written.allKeys();
        keys.sort();
        QCOMPARE(keys, QStringList({"holdKey", "language", "relayCertificate", "relayURL"}));
    }

    void saveReportsAFileThatCannotBeWritten() {
        QVERIFY(QDir().mkpath(m_path)); // a folder where the file should be
        SettingsStore store(preferences());
        QVERIFY(!store.save({HoldKey::function, DictationLanguage::french}).ok());
        QVERIFY(QDir().rmdir(m_path));
    }

    void handEditedFileIsSeenWithoutRestart() {
        // Made before the file exists.
        const SettingsStore store(preferences());
        writeFile("[General]\nholdKey=commande-droite\nlanguage=\" pt-BR\"\n"
                  "relayURL=https://127.0.0.1:8443/\nrelayCertificate=\" /absent/ca.pem \"\n");
        QCOMPARE(store.load(),
                 (ParlovaSettings{HoldKey::rightCommand, DictationLanguage::brazilianPortuguese}));
        QCOMPARE(store.relayOrigin(), QUrl(u"https://127.0.0.1:8443"_s));
        // A certificate file that cannot be read adds no trust and no failure.
        QCOMPARE(store.relayCertificate(), u"/absent/ca.pem"_s);
        QVERIFY(store.relayAuthorities().isEmpty());

        // An unusable file reads as the standard values, never as a failure.
        writeFile("[General]\nholdKey=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)\nlanguage=fr, en\n"
                  "relayURL=https://a.exemple.fr,b\n");
        QCOMPARE(store.load(), ParlovaSettings::standard);
        QCOMPARE(store.relayOrigin(), SettingsStore::productionRelayOrigin());
    }

    void defaultFileFollowsXdgConfigHome() {
        const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
        // Put back whatever happens, so that a failure here spoils no other test.
        const auto restore = qScopeGuard([&] {
            if (previous.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", previous);
        });
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.path()));
        const QString expected = m_folder.filePath(u"parlova/parlova.conf"_s);
        QCOMPARE(SettingsStore::defaultFilePath(), expected);

        // First run: the folder does not exist yet and is created by the first save.
        SettingsStore store;
        QVERIFY(store.save({HoldKey::function, DictationLanguage::english}).ok());
        QVERIFY(QFile::exists(expected));
    }

    void relayOrigin() {
        const QString production = u"https://relais.parlova.fr"_s;
        const std::pair<QString, QString> rows[] = {
            {u"HTTPS://moi:secret@relais.exemple.fr:8443/api/v1?essai=1#haut"_s,
             u"https://relais.exemple.fr:8443"_s},
            {u"https://[::1]:9443/"_s, u"https://[::1]:9443"_s},
            {u"http://relais.exemple.fr"_s, production}, // plain http refused
            {u"https:///api"_s, production},
            {u"https://relais.exemple.fr:99999"_s, production},
            {u"https://relais exemple.fr"_s, production},
        };
        for (const auto& [stored, expected] : rows) {
            QSettings(m_path, QSettings::IniFormat).setValue(u"relayURL"_s, stored);
            const QUrl origin = SettingsStore(preferences()).relayOrigin();
            QCOMPARE(origin.toString(), expected);
            QVERIFY(origin.path().isEmpty() && origin.userInfo().isEmpty() && !origin.hasQuery());
        }
    }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
