/*
 * Gives each test its own environment. Sandbox makes a fresh temporary folder with fixed
 * subfolders and, through ScopedEnv, points HOME, the XDG folders and TMPDIR into it; ScopedEnv
 * puts the old values back when it is destroyed. AppTest::SetUp builds the sandbox and then the
 * application object, and installs a message-box handler that records each box and answers
 * m_nextAnswer. TearDown works in reverse: it puts back the earlier handler, destroys the app
 * while the sandbox still exists, removes the sandbox, and then flushes the profile cache.
 */
#include "app_fixture.h"

#include "platform/profile.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace tessaro::test {

ScopedEnv::~ScopedEnv() {
    // Restores in reverse order, so a variable Set twice ends at the value it had before the first
    // Set.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->second) {
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            ::unsetenv(it->first.c_str());
        }
    }
}

void ScopedEnv::Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    // A variable that was not set is saved as nullopt, so the destructor unsets it instead of
    // setting it to an empty string.
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
}

Sandbox::Sandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the pattern in place, so on success the pattern holds the
    // real folder path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a sandbox folder");
    }
    m_root = pattern;
    for (const char* sub : {"home", "config", "data", "run", "prog", "tmp"}) {
        std::filesystem::create_directories(m_root / sub);
    }
    // Owner-only access, which the XDG base directory rules ask of a runtime folder.
    std::filesystem::permissions(m_root / "run", std::filesystem::perms::owner_all);
    m_env.Set("HOME", (m_root / "home").string());
    m_env.Set("XDG_CONFIG_HOME", (m_root / "config").string());
    m_env.Set("XDG_DATA_HOME", (m_root / "data").string());
    m_env.Set("XDG_RUNTIME_DIR", (m_root / "run").string());
    // The system's shared temporary folder of the case's own: files kept there by
    // name (an IC selection's) never meet another test process's.
    m_env.Set("TMPDIR", (m_root / "tmp").string());
}

Sandbox::~Sandbox() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(m_root, ec);
}

std::filesystem::path Sandbox::Write(const std::filesystem::path& relative, std::string_view content) const {
    const std::filesystem::path file = m_root / relative;
    std::filesystem::create_directories(file.parent_path());
    // Binary mode with trunc writes the content byte for byte and replaces any earlier file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    return file;
}

std::filesystem::path Sandbox::WriteBytes(const std::filesystem::path& relative,
                                          const std::vector<unsigned char>& bytes) const {
    return Write(relative, std::string(bytes.begin(), bytes.end()));
}

std::string FakeWindow::GetDlgItemText(int id) const {
    const auto it = m_texts.find(id);
    // An id that was never written answers an empty string.
    return it != m_texts.end() ? it->second : std::string{};
}

void FakeWindow::AddControl(int id, ControlKind kind, std::string text) {
    m_controls.push_back({id, kind});
    m_texts[id] = std::move(text);
}

void AppTest::SetUp() {
    m_sandbox.emplace();
    m_app.emplace();
    m_previousHandler = platform::SetMessageBoxHandler(
        [this](HWND owner, const std::string& text, const std::string& caption, UINT type) {
            m_boxes.push_back(
                {owner, text, caption, type, ActiveMsgBoxButtonTexts(), std::this_thread::get_id()});
            return m_nextAnswer;
        });
}

void AppTest::TearDown() {
    platform::SetMessageBoxHandler(std::move(m_previousHandler));
    m_app.reset();
    m_sandbox.reset();
    // Runs after the sandbox is gone, so the next test does not read profile values from this
    // test's files.
    platform::FlushProfileCache();
}

void AppTest::WriteLanguage(const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& entries) {
    // Each language file gets a fixed descriptor section, then one section named after the file
    // that holds the entries.
    std::string text = "[descriptor]\nACP=1252\nlangname=Test\n[" + name + "]\n";
    for (const auto& [key, value] : entries) {
        text += key + "=" + value + "\n";
    }
    m_sandbox->Write(std::filesystem::path("prog") / "languages" / name, text);
}

void AppTest::UseProgramFolder() {
    // Only sets the paths; nothing is loaded and no driver is looked for.
    app().InitSystemParam(m_sandbox->Program());
}

} // namespace tessaro::test
