#pragma once
// What the program does once its window is up: it sets the edition, checks its version, refuses
// a machine that is no Mac, probes the hardware, and posts "Login", which starts the sign-in.
// Everything runs on the main thread in one pass; its alerts hold it until they are answered.
// Its system tools run side by side from the start of the hardware probes, and each step takes
// its tool's answer in the launch's order. While it waits for a tool the event loop keeps turning
// (the window paints, timers fire, user input is held back, a close ends the program and its
// tools), and every tool has a time limit: one that does not answer in time counts as no answer.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class AppDelegate;
class GetSerialPortInfo;
class SMCSensors;
class SmcKeyDescriptions;
class QThread;
struct ShellTask;

class LaunchSequence : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        LoginPosted,      // the launch went through; the sign-in starts
        QuitForNewVersion,
        QuitNotAMac,
        Ended,            // the program was told to quit during the launch; it stopped there
    };

    struct Options
    {
        bool installCrashHandler = true; // tests leave the process's signal handlers alone
        bool startLogQueue = true;
    };

    // The product's web site, opened for a newer version and for a model the service lacks.
    static constexpr const char *kOfficialWebSite = "https://www.tessiv-exam.example/";

    // Runs the launch for `delegate`; the sequence object stays alive as the delegate's child
    // (it holds the SMC key cache and the USB and Thunderbolt watchers).
    static Outcome applicationDidFinishLaunching(AppDelegate *delegate, Options options);
    static Outcome applicationDidFinishLaunching(AppDelegate *delegate);

    // Program start: makes the application delegate and the main window ("Tessiv") with the
    // sign-in screen as its content, shows it fitted to the screen, and runs the launch as soon
    // as the event loop turns. Returns the window (owned by the caller).
    static class QMainWindow *startApplication();
    // The main window as the program opens it, not yet shown: its title, the sign-in screen as
    // its content and the Help menu in its menu bar (owned by the caller).
    static class QMainWindow *makeMainWindow();

    // The running launch's SMC key cache and key tables (null before a launch).
    static SMCSensors *smcSensors();
    static SmcKeyDescriptions *keyDescriptions();

    // ---- Plain parts of the launch ----
    // Blocks until the version check passes; false when the program is to quit (a newer version,
    // or the main window closed while its alert was up).
    static bool CheckNewVersion();
    // The "Not A Mac" test log body.
    static QVariantMap notAMacTestLog(const QString &modelId, const QString &serialNumber,
                                      const QString &examToken);
    // The tones among wav file names ("440.wav" -> 440), ascending; names that are no number add
    // none.
    static QList<int> toneKeys(const QStringList &fileNames);
    // A four-character key as a big-endian number ("TC0P" -> 0x54433050).
    static qint32 intKey(const QString &key);
    // SMC key records {key, intKey, keyDescription} sorted into temperature ("T"), voltage ("V")
    // and current ("I") lists; keys without a readable name are skipped.
    struct SmcKeyLists
    {
        QVariantList temperature, voltage, current;
    };
    static SmcKeyLists smcKeyLists(const QStringList &keys, const QHash<QString, QString> &names);
    // The first Bluetooth controller of the whole "system_profiler -json SPBluetoothDataType"
    // output; nothing when the output is no such report.
    static std::optional<QVariantMap> bluetoothFromProfilerOutput(const QString &output);
    // The Bluetooth report's command ("system_profiler -json SPBluetoothDataType" through the shell).
    static ShellTask bluetoothReportTask();

    ~LaunchSequence() override;

private:
    explicit LaunchSequence(AppDelegate *delegate);
    Outcome run(const Options &options);
    void refuseNotAMac();
    void getBluetoothInfoNew();
    void BluetoothInfo();
    void listTestTones();
    void buildSmcKeyLists();
    // The SMC scan (the key cache, then every key's value) on a thread of its own, from step 19;
    // step 26 waits for it with the event loop turning.
    void startSmcScan();
    QVariantMap finishSmcScan();

    AppDelegate *m_delegate;
    std::unique_ptr<GetSerialPortInfo> m_thunderboltWatcher;
    std::unique_ptr<GetSerialPortInfo> m_usbWatcher;
    std::unique_ptr<SMCSensors> m_smcSensors;
    std::unique_ptr<SmcKeyDescriptions> m_keyDescriptions;
    struct SmcScan;
    std::unique_ptr<SmcScan> m_smcScan;
};
