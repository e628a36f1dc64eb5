#include "core/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace parlova::core;

Q_DECLARE_METATYPE(parlova::core::HoldKey)
Q_DECLARE_METATYPE(parlova::core::DictationLanguage)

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
    void init();

    void storedValuesAreAContract();
    void storedChoicesAreReadTolerantly_data();
    void storedChoicesAreReadTolerantly();
    void displayNames();

    void emptyPreferencesGiveTheStandardChoices();
    void saveWritesExactlyTheTwoChoices();
    void saveReportsAFileThatCannotBeWritten();
    void handEditedFileIsSeenWithoutRestart();
    void defaultFileFollowsXdgConfigHome();

    void relayOrigin_data();
    void relayOrigin();
};

void SettingsTest::init() {
    QVERIFY(m_folder.isValid());
    m_path = m_folder.filePath(QStringLiteral("parlova.conf"));
    QFile::remove(m_path);
}

void SettingsTest::storedValuesAreAContract() {
    // Files written by earlier versions must keep reading the same.
    QStringList holdKeys;
    for (const HoldKey key : allHoldKeys)
        holdKeys << rawValue(key);
    QCOMPARE(holdKeys, QStringList({"fn", "option-droite", "controle-droite", "commande-droite"}));
    QStringList languages;
    for (const DictationLanguage language : allDictationLanguages)
        languages << rawValue(language);
    QCOMPARE(languages, QStringList({"auto", "fr", "en", "es", "de", "it", "nl", "pt-BR"}));

    QCOMPARE(HoldKey::standard, HoldKey::rightControl);
    QCOMPARE(ParlovaSettings::standard,
             (ParlovaSettings{HoldKey::rightControl, DictationLanguage::automatic}));

    // Linux input event codes, and the X11 key codes derived from them.
    QCOMPARE(evdevCode(HoldKey::function), 464);
    QCOMPARE(evdevCode(HoldKey::rightOption), 100);
    QCOMPARE(evdevCode(HoldKey::rightControl), 97);
    QCOMPARE(evdevCode(HoldKey::rightCommand), 126);
    QCOMPARE(x11KeyCode(HoldKey::rightControl), 105);
    QCOMPARE(x11KeyCode(HoldKey::rightOption), 108);

    QVERIFY(!whisperCode(DictationLanguage::automatic).has_value());
    QCOMPARE(whisperCode(DictationLanguage::brazilianPortuguese).value_or(QString()), "pt");
    QCOMPARE(whisperCode(DictationLanguage::dutch).value_or(QString()), "nl");
}

void SettingsTest::storedChoicesAreReadTolerantly_data() {
    QTest::addColumn<QVariant>("holdKey");
    QTest::addColumn<QVariant>("language");
    QTest::addColumn<HoldKey>("expectedKey");
    QTest::addColumn<DictationLanguage>("expectedLanguage");

    const auto text = [](const char* value) {
        return QVariant(QString::fromUtf8(value));
    };
    QTest::newRow("absent") << QVariant() << QVariant() << HoldKey::rightControl
                            << DictationLanguage::automatic;
    QTest::newRow("exact") << text("fn") << text("de") << HoldKey::function
                           << DictationLanguage::german;
    QTest::newRow("unknown language keeps the key")
        << text("commande-droite") << text("klingon") << HoldKey::rightCommand
        << DictationLanguage::automatic;
    QTest::newRow("unknown key keeps the language")
        << text("capslock") << text("it") << HoldKey::rightControl << DictationLanguage::italian;
    QTest::newRow("blanks trimmed")
        << text("option-droite ") << text(" pt-BR") << HoldKey::rightOption
        << DictationLanguage::brazilianPortuguese;
    QTest::newRow("tabs trimmed") << text("\tfn\t") << text("\t nl") << HoldKey::function
                                  << DictationLanguage::dutch;
    QTest::newRow("case matters") << text("OPTION-DROITE") << text("pt-br") << HoldKey::rightControl
                                  << DictationLanguage::automatic;
    QTest::newRow("line breaks are not blanks")
        << text("fn\n") << text("\r\nes") << HoldKey::rightControl << DictationLanguage::automatic;
    QTest::newRow("no-break space is not a blank")
        << text("\u00A0fn") << text("en\u00A0") << HoldKey::rightControl
        << DictationLanguage::automatic;
    QTest::newRow("empty") << text("") << text("  ") << HoldKey::rightControl
                           << DictationLanguage::automatic;
    QTest::newRow("numbers") << QVariant(2) << QVariant(1.5) << HoldKey::rightControl
                             << DictationLanguage::automatic;
    QTest::newRow("bytes and lists")
        << QVariant(QByteArray("fn")) << QVariant(QStringList{QStringLiteral("fr")})
        << HoldKey::rightControl << DictationLanguage::automatic;
}

void SettingsTest::storedChoicesAreReadTolerantly() {
    QFETCH(QVariant, holdKey);
    QFETCH(QVariant, language);
    QFETCH(HoldKey, expectedKey);
    QFETCH(DictationLanguage, expectedLanguage);
    QCOMPARE(ParlovaSettings::fromStored(holdKey, language),
             (ParlovaSettings{expectedKey, expectedLanguage}));
}

void SettingsTest::displayNames() {
    QCOMPARE(displayName(HoldKey::rightControl), QStringLiteral("Ctrl droite"));
    QCOMPARE(displayName(HoldKey::rightOption), QStringLiteral("Alt droite (AltGr)"));
    QCOMPARE(displayName(DictationLanguage::automatic), QStringLiteral("Automatique"));
    QCOMPARE(displayName(DictationLanguage::brazilianPortuguese),
             QStringLiteral("Portugu\u00EAs (Brasil)"));
    QCOMPARE(displayName(DictationLanguage::spanish), QStringLiteral("Espa\u00F1ol"));
}

void SettingsTest::emptyPreferencesGiveTheStandardChoices() {
    const SettingsStore store(preferences());
    QCOMPARE(store.load(), ParlovaSettings::standard);
    QCOMPARE(store.relayOrigin(), QUrl(QStringLiteral("https://relais.parlova.fr")));
    QVERIFY(!QFile::exists(m_path)); // reading never creates the file
}

void SettingsTest::saveWritesExactlyTheTwoChoices() {
    writeFile("[General]\nrelayURL=https://relais.exemple.fr:8443\n");
    SettingsStore store(preferences());
    QVERIFY(store.save({HoldKey::rightControl, DictationLanguage::german}));

    const QSettings written(m_path, QSettings::IniFormat);
    QCOMPARE(written.value("holdKey"), QVariant(QStringLiteral("controle-droite")));
    QCOMPARE(written.value("language"), QVariant(QStringLiteral("de")));
    // The override is the user's: saving leaves it as it was, and adds nothing else.
    QCOMPARE(written.value("relayURL"), QVariant(QStringLiteral("https://relais.exemple.fr:8443")));
    QStringList keys = written.allKeys();
    keys.sort();
    QCOMPARE(keys, QStringList({"holdKey", "language", "relayURL"}));

    // A new store over the same file (the next start) reads the same choices.
    QCOMPARE(SettingsStore(preferences()).load(),
             (ParlovaSettings{HoldKey::rightControl, DictationLanguage::german}));
}

void SettingsTest::saveReportsAFileThatCannotBeWritten() {
    QVERIFY(QDir().mkpath(m_path)); // a folder where the file should be
    SettingsStore store(preferences());
    QVERIFY(!store.save({HoldKey::function, DictationLanguage::french}));
    QVERIFY(QDir().rmdir(m_path));
}

void SettingsTest::handEditedFileIsSeenWithoutRestart() {
    const SettingsStore store(preferences());
    QCOMPARE(store.relayOrigin(), SettingsStore::productionRelayOrigin());

    writeFile("[General]\nholdKey=commande-droite\nlanguage=\" pt-BR\"\n"
              "relayURL=https://127.0.0.1:8443/\n");
    QCOMPARE(store.load(),
             (ParlovaSettings{HoldKey::rightCommand, DictationLanguage::brazilianPortuguese}));
    QCOMPARE(store.relayOrigin(), QUrl(QStringLiteral("https://127.0.0.1:8443")));

    // An unusable file reads as the standard values, never as a failure.
    writeFile("[General]\nholdKey=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)\nlanguage=fr, en\n"
              "relayURL=https://a.exemple.fr,b\n");
    QCOMPARE(store.load(), ParlovaSettings::standard);
    QCOMPARE(store.relayOrigin(), SettingsStore::productionRelayOrigin());
}

void SettingsTest::defaultFileFollowsXdgConfigHome() {
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.path()));
    const QString expected = m_folder.filePath(QStringLiteral("parlova/parlova.conf"));
    QCOMPARE(SettingsStore::defaultFilePath(), expected);

    // First run: the folder does not exist yet and is created by the first save.
    SettingsStore store;
    QVERIFY(store.save({HoldKey::function, DictationLanguage::english}));
    QVERIFY(QFile::exists(expected));
    QCOMPARE(SettingsStore().load(),
             (ParlovaSettings{HoldKey::function, DictationLanguage::english}));

    if (previous.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previous);
}

void SettingsTest::relayOrigin_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    const QString production = QStringLiteral("https://relais.parlova.fr");

    QTest::newRow("origin only") << "https://relais.exemple.fr"
                                 << "https://relais.exemple.fr";
    QTest::newRow("capitals, port, path, query")
        << "HTTPS://relais.exemple.fr:8443/api/v1?essai=1#haut"
        << "https://relais.exemple.fr:8443";
    QTest::newRow("credentials dropped") << "https://moi:secret@relais.exemple.fr/"
                                         << "https://relais.exemple.fr";
    QTest::newRow("IPv6 loopback") << "https://[::1]:9443/"
                                   << "https://[::1]:9443";
    QTest::newRow("plain http refused") << "http://relais.exemple.fr" << production;
    QTest::newRow("no scheme") << "relais.exemple.fr" << production;
    QTest::newRow("other scheme") << "ftp://relais.exemple.fr" << production;
    QTest::newRow("https without host") << "https:///api" << production;
    QTest::newRow("https alone") << "https:" << production;
    QTest::newRow("port out of range") << "https://relais.exemple.fr:99999" << production;
    QTest::newRow("not a URL") << "https://relais exemple.fr" << production;
    QTest::newRow("empty") << "" << production;
}

void SettingsTest::relayOrigin() {
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    {
        QSettings writer(m_path, QSettings::IniFormat);
        writer.setValue(QStringLiteral("relayURL"), stored);
    }
    const QUrl origin = SettingsStore(preferences()).relayOrigin();
    QCOMPARE(origin.toString(), expected);
    QVERIFY(origin.path().isEmpty() && origin.userInfo().isEmpty() && !origin.hasQuery());
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
