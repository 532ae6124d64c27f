/*
 * Gives each fuzz process a private folder, a kernel sandbox against writes elsewhere, and helpers
 * to redirect standard streams, move files and check results. start makes the command line's paths
 * absolute and gathers the writable folders, then calls prepare, which enters the private folder
 * and closes the sandbox. The sandbox can't be widened afterwards, so the list in writable must be
 * complete by then. Later calls of prepare do nothing, which lets a target call it for every
 * input.
 */
#include "fuzz/fuzzsupport.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quorix::fuzz {

namespace fs = std::filesystem;

namespace {

bool throw_on_broken = false;
bool prepared = false;
bool sandbox_holds = false;
int devnull = -1;
std::string parent, folder;
std::vector<std::string> writable;  // besides the folder: libFuzzer's own

// Every kind of write that the kernel's sandbox knows, as far as it knows them.
uint64_t write_rights(long abi) {
    // A right named here is denied everywhere unless a rule grants it. A kernel refuses a ruleset
    // with rights it doesn't know, so the newer ones are added only from the ABI that brought
    // them, and only if the headers define them.
    uint64_t rights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                      LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                      LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                      LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                      LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
#ifdef LANDLOCK_ACCESS_FS_REFER
    if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
#endif
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
    if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
#endif
    return rights;
}

// Grants RIGHTS for everything beneath DIR. The descriptor only identifies the folder, so it can
// be closed once the rule is added.
bool allow(int ruleset, const std::string& dir, uint64_t rights) {
    int fd = open(dir.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return true;  // a folder libFuzzer has not made is not needed
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = rights;
    beneath.parent_fd = fd;
    bool ok = syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
    close(fd);
    return ok;
}

// Writes stay possible beneath DIRS only, and in ABOVE only the removal of
// a folder (the process's own at exit); reading is not restricted.
bool restrict_writes(const std::vector<std::string>& dirs, const std::string& above) {
    // With the version flag the call creates nothing and answers the ABI number, or -1 where
    // landlock is absent or disabled.
    long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) return false;
    landlock_ruleset_attr attr{};
    attr.handled_access_fs = write_rights(abi);
    int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    if (ruleset < 0) return false;
    bool ok = allow(ruleset, above, LANDLOCK_ACCESS_FS_REMOVE_DIR);
    // allow stands left of the && so that it runs for each folder, even after an earlier one
    // failed.
    for (const std::string& dir : dirs) ok = allow(ruleset, dir, attr.handled_access_fs) && ok;
    // The kernel demands no-new-privileges before an ordinary process may restrict itself. From
    // then on the limits hold for this thread and the children it starts, and can't be lifted.
    ok = ok && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    close(ruleset);
    return ok;
}

// rmdir itself: the library's removal tries to unlink a folder first,
// which the sandbox refuses in the parent.
void remove_folder() {
    // rmdir takes only an empty folder, so the contents go first, and the process steps out of the
    // folder before removing it.
    clear_folder();
    if (chdir("/") == 0) rmdir(folder.c_str());
}

// Needed because prepare changes the working folder: "out/x" given in /work becomes /work/out/x.
// An empty name stays empty.
std::string absolute(const std::string& cwd, const std::string& name) {
    if (name.empty() || name[0] == '/') return name;
    return cwd + "/" + name;
}

// The folder a libFuzzer path lies in: a prefix ending in "/" is one itself.
std::string folder_of(const std::string& name) {
    // "/work/crash-" gives "/work/", and "/work/" gives itself.
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string(".") : name.substr(0, slash + 1);
}

}  // namespace

void clear_folder() {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        fs::remove_all(entry.path(), ignored);
}

// abort makes libFuzzer treat the input as a crash and save it; with throw_on_broken set, the
// caller gets a Broken to catch instead.
void expect(bool holds, const std::string& what) {
    if (holds) return;
    if (throw_on_broken) throw Broken(what);
    std::fprintf(stderr, "\nBroken promise: %s\n", what.c_str());
    std::abort();
}

void set_throw_on_broken(bool on) { throw_on_broken = on; }

void prepare() {
    if (prepared) return;
    prepared = true;
    parent = fs::is_directory("/dev/shm") ? "/dev/shm/quorixfuzz" : "/tmp/quorixfuzz";
    // The process id keeps fuzzers running side by side out of each other's files.
    folder = parent + "/" + std::to_string(getpid());
    fs::create_directories(folder);
    std::atexit(remove_folder);
    // Opened before the sandbox closes: landlock checks rights at opening, so this descriptor
    // stays usable while a later open for writing would be refused.
    devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (chdir(folder.c_str()) != 0) {
        std::perror(folder.c_str());
        std::exit(2);
    }
    std::vector<std::string> dirs = writable;
    dirs.push_back(folder);
    sandbox_holds = restrict_writes(dirs, parent);
}

std::string path(const std::string& name) { return folder + "/" + name; }
bool sandboxed() { return sandbox_holds; }

// Has an effect only in builds that define QUORIX_FUZZ_MAIN; elsewhere it returns without a check.
void require_sandbox() {
#ifdef QUORIX_FUZZ_MAIN
    if (sandbox_holds) return;
    std::fprintf(stderr, "quorix fuzz: programs are run only where the kernel offers a write sandbox\n");
    std::exit(2);
#endif
}

std::string bytes_of(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

void put_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closed before the test, so that a failure to write out the last buffered bytes is noticed
    // too.
    out.close();
    expect(static_cast<bool>(out), "the fuzz target writes " + path);
}

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string get_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "a\nb" and "a\nb\n" both give two lines, "a\n\n" gives "a" and an empty one, and empty text
// gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool starts_with(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// Keeps the low 16 bits: -1 gives "FFFF" and 0x12345 gives "2345".
std::string hex4(int64_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", unsigned(value & 0xFFFF));
    return text;
}

// Works on descriptor 1, so direct writes are silenced as well as stdio. The flush first sends
// text already pending to the real output.
QuietStdout::QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    if (devnull >= 0) dup2(devnull, 1);
}

QuietStdout::QuietStdout(const std::string& into) {
    int fd = open(path(into).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    expect(fd >= 0, "the fuzz target captures standard output in " + into);
    std::fflush(stdout);
    saved_ = dup(1);
    dup2(fd, 1);
    close(fd);
}

// Puts the saved descriptor back; nested redirections must therefore end in reverse order, as
// scoped objects do.
QuietStdout::~QuietStdout() {
    if (saved_ < 0) return;
    dup2(saved_, 1);
    close(saved_);
}

StdinFrom::StdinFrom(const std::string& from) {
    int fd = open(path(from).c_str(), O_RDONLY | O_CLOEXEC);
    expect(fd >= 0, "the fuzz target reads standard input from " + from);
    saved_ = dup(0);
    dup2(fd, 0);
    close(fd);
}

StdinFrom::~StdinFrom() {
    if (saved_ < 0) return;
    dup2(saved_, 0);
    close(saved_);
}

// The new argument list lives in static vectors, since the caller's argv points into them after
// the return.
void start(int* argc, char*** argv) {
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    std::string cwd = fs::current_path().string();
    bool has_artifacts = false, corpus_seen = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
            std::string f = flag;
            if (starts_with(arg, f)) {
                arg = f + absolute(cwd, arg.substr(f.size()));
                // Only artifact paths open a folder for writing; a dictionary is merely read.
                if (f != "-dict=") writable.push_back(folder_of(arg.substr(f.size())));
                has_artifacts = has_artifacts || f != "-dict=";
            }
        }
        if (i > 0 && !arg.empty() && arg[0] != '-') {
            arg = absolute(cwd, arg);
            // New inputs go into the first corpus folder.
            if (!corpus_seen && fs::is_directory(arg)) writable.push_back(arg);
            corpus_seen = corpus_seen || fs::is_directory(arg);
        }
        args.push_back(arg);
    }
    // Never the working folder itself: a program run may name any file.
    if (!has_artifacts) {
        std::string artifacts = cwd + "/fuzz-artifacts/";
        fs::create_directories(artifacts);
        args.push_back("-artifact_prefix=" + artifacts);
        writable.push_back(artifacts);
    }
    // Pointers are taken after the last argument is added, because a growing vector moves its
    // strings and would leave them dangling.
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();
    prepare();
    if (!sandboxed())
        std::fprintf(stderr, "quorix fuzz: the kernel offers no write sandbox (landlock)\n");
}

}  // namespace quorix::fuzz
