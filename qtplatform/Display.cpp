#include "qtplatform/Display.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QStringList>

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace qtplatform {

namespace {

// How a platform reaches what it shows on.
enum class Reach {
    Nothing, // draws into memory: it always starts
    XServer, // the X server of DISPLAY
    Wayland, // the compositor of WAYLAND_DISPLAY (wayland-0 when unset)
};

struct PlatformRow {
    std::string_view name;
    Reach reach;
};

// The platforms whose start can be told beforehand; any other one (a frame buffer,
// a remote protocol) is not trusted to start, since a failed start ends the process.
constexpr PlatformRow kPlatforms[] = {
    {"xcb", Reach::XServer},       {"wayland", Reach::Wayland}, {"wayland-egl", Reach::Wayland},
    {"offscreen", Reach::Nothing}, {"minimal", Reach::Nothing},
};

constexpr std::string_view kPlatformInterface = "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface";

std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

const PlatformRow* RowOf(std::string_view name) {
    const std::string lower = Lower(name);
    for (const PlatformRow& row : kPlatforms)
        if (row.name == lower)
            return &row;
    return nullptr;
}

bool XServerAnswers() {
    // The connection's set-up is the whole handshake, authorisation included: what
    // Qt's own connection would meet.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

bool WaylandAnswers() {
    // A connection handed down by the parent is taken as it is.
    if (!Env("WAYLAND_SOCKET").empty())
        return true;
    std::string path(Env("WAYLAND_DISPLAY"));
    if (path.empty())
        path = "wayland-0";
    if (path.front() != '/') {
        const std::string_view runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

bool Answers(Reach reach) {
    switch (reach) {
    case Reach::Nothing:
        return true;
    case Reach::XServer:
        return XServerAnswers();
    case Reach::Wayland:
        return WaylandAnswers();
    }
    return false;
}

// Whether what the platform draws reaches the viewer.
bool ShowsTo(const PlatformRow& row, Viewer viewer) {
    return viewer == Viewer::Program || row.reach != Reach::Nothing;
}

// Whether a platform plugin of that name is installed where Qt looks for one.
bool PluginInstalled(std::string_view name) {
    QStringList folders;
    if (const QString extra = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !extra.isEmpty())
        folders << extra;
    for (const QString& path : QCoreApplication::libraryPaths())
        folders << path + QStringLiteral("/platforms");
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    for (const QString& folder : folders) {
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
            // The plugin's description is read from the file; the library is not loaded.
            const QJsonObject meta = QPluginLoader(file.absoluteFilePath()).metaData();
            if (!meta.value(QStringLiteral("IID"))
                     .toString()
                     .startsWith(QLatin1StringView(kPlatformInterface)))
                continue;
            const QJsonArray keys =
                meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
            for (const QJsonValue& key : keys)
                if (key.toString().compare(wanted, Qt::CaseInsensitive) == 0)
                    return true;
        }
    }
    return false;
}

// The platforms Qt would try, each with its options, in order.
std::vector<std::string> Candidates() {
    std::vector<std::string> list;
    std::string_view asked = Env("QT_QPA_PLATFORM");
    if (!asked.empty()) {
        while (!asked.empty()) {
            const auto end = asked.find(';');
            if (const std::string_view one = asked.substr(0, end); !one.empty())
                list.emplace_back(one);
            asked = end == std::string_view::npos ? std::string_view() : asked.substr(end + 1);
        }
        return list;
    }
    if (!Env("DISPLAY").empty())
        list.emplace_back("xcb");
    if (!Env("WAYLAND_DISPLAY").empty()) {
        // A Wayland session's own compositor first, as Qt's choice goes.
        const bool waylandSession = Env("XDG_SESSION_TYPE") == "wayland";
        list.insert(waylandSession ? list.begin() : list.end(), "wayland");
    }
    return list;
}

} // namespace

std::optional<std::string> ReachablePlatform(Viewer viewer) {
    for (const std::string& candidate : Candidates()) {
        const std::string_view name = std::string_view(candidate).substr(0, candidate.find(':'));
        const PlatformRow* row = RowOf(name);
        if (row != nullptr && ShowsTo(*row, viewer) && Answers(row->reach) && PluginInstalled(name))
            return candidate;
    }
    return std::nullopt;
}

std::string DisplayTried() {
    std::string tried;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const std::string_view value = Env(name); !value.empty()) {
            tried += tried.empty() ? " (" : ", ";
            tried += std::string(name) + "=" + std::string(value);
            // The list Qt is told to use is all it tries.
            if (std::string_view(name) == "QT_QPA_PLATFORM")
                break;
        }
    }
    return tried.empty() ? std::string(" (neither DISPLAY nor WAYLAND_DISPLAY is set)") : tried + ")";
}

OwnApplication::OwnApplication(const char* name, const std::string& platform)
    : m_arguments{name, "-platform", platform} {
    // The platform that answered is named, so Qt's own choice cannot differ from it.
    for (std::string& argument : m_arguments)
        m_argv.push_back(argument.data());
    m_argv.push_back(nullptr);
    m_argc = static_cast<int>(m_arguments.size());
    m_app = std::make_unique<QApplication>(m_argc, m_argv.data());
}

OwnApplication::~OwnApplication() = default;

std::unique_ptr<OwnApplication> StartOwnApplication(const char* name, Viewer viewer) {
    const std::optional<std::string> platform = ReachablePlatform(viewer);
    if (!platform)
        return nullptr;
    return std::make_unique<OwnApplication>(name, *platform);
}

} // namespace qtplatform
