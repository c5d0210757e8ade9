#include "ui/headless_upgrade.h"

#include "big5/big5.h"
#include "upgrade/dialogs/vuUpdaterMessages.h"
#include "upgrade/dialogs/vuWizardProgress.h"
#include "upgrade/http/vuProxyAddress.h"
#include "upgrade/updater/vuUpdater.h"
#include "upgrade/updater/vuUpdater1Settings.h"
#include "upgrade/updater/vuUpdaterDownload.h"
#include "upgrade/updater/vuUpgradePresenter.h"
#include "upgrade/utils/vuComponent.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>

#include <algorithm>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace vu;

namespace velmora {

namespace {

constexpr const char* kUpgradeOption = "--upgrade";

void Print(const QString& text) {
    const QByteArray bytes = DisplayText(text).toLocal8Bit() + "\n";
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

struct Options {
    QByteArray infoURL;
    bool hasInfoURL = false;
    std::optional<bool> answer; // --yes / --no
    bool skipMissing = false;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--info-url" && i + 1 < argc) {
            options.infoURL = argv[++i];
            options.hasInfoURL = true;
        } else if ((arg == "--yes" || arg == "--no") && !options.answer) {
            options.answer = arg == "--yes";
        } else if (arg == "--skip-missing") {
            options.skipMissing = true;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// The answer to a question: the one given on the command line, else the terminal's, else No.
bool Ask(const Options& options, const QString& question) {
    Print(question);
    if (options.answer) {
        Print(*options.answer ? QStringLiteral("-> yes") : QStringLiteral("-> no"));
        return *options.answer;
    }
    if (!isatty(STDIN_FILENO)) {
        Print(QStringLiteral("-> no (no terminal to ask)"));
        return false;
    }
    std::fputs("[y/N] ", stderr);
    std::fflush(stderr);
    std::string line;
    if (!std::getline(std::cin, line))
        return false;
    const QString reply = QString::fromLocal8Bit(line.c_str()).trimmed().toLower();
    return reply == QLatin1String("y") || reply == QLatin1String("yes");
}

// One line from the terminal; with `hidden`, without showing what is typed.
std::optional<std::string> ReadLine(const char* prompt, bool hidden) {
    // Echo goes off before the prompt shows: what is typed once it is visible is never shown,
    // and never dropped as input typed ahead.
    termios saved{};
    const bool quiet = hidden && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (quiet) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!read)
        return std::nullopt;
    return line;
}

// A user name and a password asked for on the terminal, after `question`; false when standard
// input is no terminal or nothing was entered.
bool AskCredentials(const QString& question, QByteArray& user, QByteArray& password) {
    Print(question);
    if (!isatty(STDIN_FILENO)) {
        Print(QStringLiteral("-> none (no terminal to ask)"));
        return false;
    }
    const QByteArray userPrompt =
        (LoadMessageText(vmUserName) + QStringLiteral(": ")).toLocal8Bit();
    const QByteArray passwordPrompt =
        (LoadMessageText(vmPassword) + QStringLiteral(": ")).toLocal8Bit();
    const std::optional<std::string> name = ReadLine(userPrompt.constData(), false);
    if (!name || name->empty())
        return false;
    const std::optional<std::string> secret = ReadLine(passwordPrompt.constData(), true);
    if (!secret)
        return false;
    user = QByteArray::fromStdString(*name);
    password = QByteArray::fromStdString(*secret);
    return true;
}

// How often credentials are asked for in one run, for the server and for the proxy each.
constexpr int kCredentialTries = 3;

QString FileNameOf(const QByteArray& url) {
    return URLToFileName(QString::fromLocal8Bit(url));
}

// Loads the main window's component with its stored settings.
void Configure(TvuUpdater& updater) {
    updater.setObjectName(QStringLiteral("vuUpdater1"));
    LoadComponentSettings(updater, vuUpdater1Settings());
}

int Confirm() {
    TvuUpdater updater;
    Configure(updater);
    // Loaded confirms a start whose first argument is the restart switch.
    updater.SetRestartParams(kUpgradeConfirmOption);
    updater.Loaded();
    return 0;
}

int Upgrade(const Options& options) {
    TvuUpdater updater;
    Configure(updater);
    // Every question and message is handled here, on the terminal.
    updater.SetShowMessages(0);
    updater.Wizard()->SetEnabled(false);
    updater.OnPreviousVersionRestored = [](TvuUpdater*) {
        Print(LoadMessageText(vmPreviousVersionRestored));
    };
    updater.FinishInterruptedUpgrade();
    if (options.hasInfoURL)
        updater.SetInfoFileURL(options.infoURL);

    const bool terminal = isatty(STDERR_FILENO) != 0;
    QByteArray currentURL;
    int lastPercent = -1;
    updater.OnBeginUpgrade = [&](TvuUpdater* sender, const QByteArray& message,
                                 TvuUpgradeMethod method, QByteArrayList& files, bool& canUpgrade) {
        if (method == umRedirectToURL) {
            if (sender->LastDecision().Verdict == ReleaseVerdict::ReleasePageOnly)
                Print(FormatMessageText(vmBelowMinimumVersion, {ApplicationTitle()}));
            // Nothing to install here: the release is published as a web page.
            Print(QStringLiteral("The new version is offered at %1")
                      .arg(QString::fromLocal8Bit(files.value(0))));
            canUpgrade = false;
            return;
        }
        const bool critical = sender->LastDecision().Critical;
        canUpgrade = Ask(options, FormatMessageText(critical ? vmCriticalRelease : vmNewerVersion,
                                                    {ApplicationTitle(), fromBig5(message)}));
    };
    updater.OnFileStart = [&](TvuUpdater*, const QByteArray& url, qint32, TDateTime, bool&) {
        currentURL = url;
        lastPercent = -1;
        Print(LoadMessageText(vmDownloadingFileFrom) + QLatin1Char(' ') +
              QString::fromLocal8Bit(url));
    };
    updater.OnProgress = [&](TvuUpdater*, const QByteArray& url, qint32, qint32, qint32, qint32,
                             quint8 percent, quint8, float) {
        // Plain lines only every tenth percent; the bar is redrawn at every change.
        const int shown = terminal ? percent : percent / 10 * 10;
        if (shown == lastPercent)
            return;
        lastPercent = shown;
        const QByteArray line = UpgradeProgressLine(FileNameOf(url), shown, terminal);
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
        std::fflush(stderr);
    };
    updater.OnFileDone = [&](TvuUpdater*, const QByteArray&) {
        if (terminal)
            std::fputs("\n", stderr);
    };
    updater.OnLostFile = [&](TvuUpdater* sender, const QByteArray& url, qint32 status,
                             bool& continueUpgrade) {
        // Never a question: a missing file is left out only when asked for beforehand.
        const int index = int(sender->PendingFiles().indexOf(url));
        continueUpgrade = options.skipMissing && sender->LostFileSkippable(index);
        QString text = FormatMessageText(vmLostFile, {FileNameOf(url)});
        text.truncate(text.indexOf(QLatin1String("\r\r")));
        Print(LoadMessageText(vmError) + QStringLiteral(" #%1: ").arg(status) + text +
              (continueUpgrade ? QStringLiteral(" -> skipped (--skip-missing)")
                               : QStringLiteral(" -> nothing is installed")));
    };
    updater.OnEndUpgrade = [](TvuUpdater*, bool& restartImmediately) {
        restartImmediately = false; // installed below, without closing
    };
    updater.OnRetry = [&](TvuUpdater*, const QByteArray& url, int retry, int retries, int pause,
                          const QByteArray& reason) {
        if (terminal)
            std::fputs("\n", stderr);
        Print(RetryStatusText(FileNameOf(url), retry, retries, pause, QString::fromUtf8(reason)));
    };
    // Credentials are asked for on the terminal, a few times at most. A proxy's come first from
    // its address in the environment (http://user:pass@host:port), when it carries them.
    int serverAsked = 0;
    bool serverQuestionShown = false; // the last request's question is on the screen
    updater.OnPasswordRequest = [&](QObject*, const QByteArray&, bool& tryAgain) {
        QByteArray user, password;
        serverQuestionShown = ++serverAsked <= kCredentialTries;
        tryAgain =
            serverQuestionShown &&
            AskCredentials(FormatMessageText(vmPasswordProtected, {FileNameOf(updater.URL())}),
                           user, password);
        if (tryAgain) {
            updater.SetHTTPUsername(user);
            updater.SetHTTPPassword(password);
        }
    };
    int proxyAsked = 0;
    bool environmentTried = false;
    updater.OnProxyAuthenticationRequest = [&](QObject*, QByteArray& user, QByteArray& password,
                                               bool& tryAgain) {
        const std::optional<TvuURLParts> proxy = ProxyFor(updater.URL(), *updater.Proxy());
        if (!environmentTried && proxy && (proxy->HasUserName || proxy->HasPassword)) {
            environmentTried = true;
            user = proxy->UserName;
            password = proxy->Password;
            tryAgain = true;
            return;
        }
        tryAgain = ++proxyAsked <= kCredentialTries &&
                   AskCredentials(updater.ProxyRefusedText(), user, password);
    };

    QEventLoop loop;
    std::optional<TvuUpgradeOutcome> outcome;
    updater.OnUpgradeEnded = [&](TvuUpdater* sender, TvuUpgradeOutcome ended) {
        outcome = ended;
        switch (ended) {
        case uoNoUpdate:
            Print(LoadMessageText(vmNoNewerVersion));
            // Why, when the release exists but is not for this installation.
            if (sender->LastDecision().Verdict != ReleaseVerdict::NotNewer)
                Print(QString::fromStdString(sender->LastDecision().Reason));
            break;
        case uoNoInfoFile:
            Print(LoadMessageText(vmNoInfoFile));
            break;
        case uoHostUnreachable:
            Print(sender->HostUnreachableText());
            break;
        case uoConnectionLost: {
            if (terminal)
                std::fputs("\n", stderr);
            Print(sender->ConnectionLostText());
            // The window's message names a silence only; here the other causes are told too.
            const TvuTransferFailure failure = sender->Failure();
            if (failure.Cause != TvuFailureCause::NoAnswer &&
                failure.Cause != TvuFailureCause::None)
                Print(QStringLiteral("(%1)").arg(QString::fromUtf8(TransferFailureText(failure))));
            break;
        }
        case uoProxyRefused:
            Print(sender->ProxyRefusedText());
            break;
        case uoPasswordRefused:
            // Said once: the question that went unanswered already named the file.
            if (!serverQuestionShown)
                Print(FormatMessageText(vmPasswordProtected, {FileNameOf(sender->URL())}));
            break;
        case uoNotStored:
            Print(FormatMessageText(vmFileNotStored, {FileNameOf(currentURL)}));
            break;
        case uoInfoFileRefused:
            Print(FormatMessageText(vmInfoFileRefused, {ApplicationTitle()}));
            break;
        case uoInfoFileExpired:
            Print(LoadMessageText(vmInfoFileExpired));
            break;
        case uoVerificationFailed:
            Print(FormatMessageText(vmFileVerificationFailed, {FileNameOf(currentURL)}));
            break;
        case uoFolderNotWritable:
            Print(FormatMessageText(vmFolderNotWritable,
                                    {QFileInfo(UpgradeProgramPath()).absolutePath()}));
            break;
        case uoAlreadyRunning:
            Print(LoadMessageText(vmUpgradeAlreadyRunning));
            break;
        case uoPackageManaged:
            Print(FormatMessageText(vmPackageManaged,
                                    {ApplicationTitle(), env::PackageOwner(UpgradeProgramPath())}));
            break;
        case uoNothingToInstall:
            Print(LoadMessageText(vmNothingToInstallSkipped));
            break;
        default:
            break;
        }
        loop.quit();
    };

    updater.CheckForUpdate();
    if (!outcome)
        loop.exec();
    if (*outcome != uoDownloaded)
        return UpgradeExitStatusFor(*outcome);

    switch (updater.InstallAndWait(kUpgradeConfirmOption)) {
    case irInstalled:
        Print(LoadMessageText(vmUpgradeCompleted));
        return kUpgradeInstalled;
    case irNothingToInstall:
        Print(LoadMessageText(vmNothingToInstallGone));
        return kUpgradeNothingToInstall;
    case irVerificationFailed:
        Print(FormatMessageText(vmFileVerificationFailed, {updater.ChangedDownload()}));
        return kUpgradeVerificationFailed;
    case irRestored:
        Print(LoadMessageText(vmPreviousVersionRestored));
        return kUpgradeRestored;
    case irNotWritable:
        Print(FormatMessageText(vmFolderNotWritable,
                                {QFileInfo(UpgradeProgramPath()).absolutePath()}));
        return kUpgradeFolderNotWritable;
    case irAlreadyRunning:
        Print(LoadMessageText(vmUpgradeAlreadyRunning));
        return kUpgradeAlreadyRunning;
    default:
        Print(FormatMessageText(vmHelperNotStarted, {updater.HelperFailure()}));
        return kUpgradeHelperNotStarted;
    }
}

} // namespace

int UpgradeExitStatusFor(TvuUpgradeOutcome outcome) {
    switch (outcome) {
    case uoNoUpdate:
        return kUpgradeNoNewerVersion;
    case uoNoInfoFile:
        return kUpgradeInfoFileMissing;
    case uoHostUnreachable:
    case uoConnectionLost:
    case uoPasswordRefused:
    case uoProxyRefused:
    case uoNotStored:
    case uoLostFile:
        return kUpgradeTransferFailed;
    case uoAlreadyRunning:
        return kUpgradeAlreadyRunning;
    case uoPackageManaged:
        return kUpgradePackageManaged;
    case uoNothingToInstall:
        return kUpgradeNothingToInstall;
    case uoHelperNotStarted:
        return kUpgradeHelperNotStarted;
    case uoDeclined:
    case uoCancelled:
    case uoRedirected:
        return kUpgradeDeclined;
    case uoFolderNotWritable:
        return kUpgradeFolderNotWritable;
    case uoInfoFileRefused:
    case uoInfoFileExpired:
    case uoVerificationFailed:
        return kUpgradeVerificationFailed;
    case uoDownloaded:
        return kUpgradeInstalled;
    }
    return kUpgradeTransferFailed;
}

QByteArray UpgradeProgressLine(const QString& fileName, int percent, bool terminal) {
    percent = std::clamp(percent, 0, 100);
    const QByteArray name = fileName.toLocal8Bit();
    if (!terminal)
        return name + ": " + QByteArray::number(percent) + "%\n";
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    return "\r[" + QByteArray(filled, '#') + QByteArray(kWidth - filled, ' ') + "] " +
           QByteArray::number(percent).rightJustified(3, ' ') + "% " + name;
}

bool wantsHeadlessUpgrade(int argc, char** argv) {
    if (argc < 2)
        return false;
    const std::string first = argv[1];
    return first == kUpgradeOption || first == kUpgradeConfirmOption;
}

int runHeadlessUpgrade(int argc, char** argv) {
    const bool confirm = std::string(argv[1]) == kUpgradeConfirmOption;
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!confirm && !options) {
        Print(QStringLiteral("velmora: usage: velmora --upgrade [--info-url URL] [--yes | --no] "
                             "[--skip-missing]"));
        return kUpgradeUsageError;
    }
    // No window is ever shown: the component runs without a graphical application, display or
    // not, and its presenters show nothing (what it does is told through its events).
    SetDefaultUserPresenter(nullptr);
    SetDefaultUpgradePresenter(nullptr);
    // The component reads the first argument (the confirmation switch) from the application.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    // The workers of transfers given up on end with the application object, within a bound.
    return confirm ? Confirm() : Upgrade(*options);
}

} // namespace velmora
