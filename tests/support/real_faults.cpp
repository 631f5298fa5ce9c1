/*
 * Makes faults with the kernel's and SQLite's own means: mounts, a full disk, link loops, a forked
 * process, a held lock and loopback sockets. Most are objects whose constructor sets the fault up,
 * throwing std::runtime_error when a system call fails, and whose destructor takes it away, so a
 * test's scope bounds the fault. AzarFijo and Sincronizar instead hand functions to the store, and
 * texto_en_ingles searches a text for English system messages.
 */
#include "tests/support/real_faults.h"

#include "store/safe_save.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <locale.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace test_support {

namespace {

std::string minusculas(std::string_view texto) {
    std::string t(texto);
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    return t;
}

const std::vector<std::string>& textos_ingleses() {
    static const std::vector<std::string> textos = [] {
        // The set drops texts that several codes share and leaves the list sorted, which decides
        // the match texto_en_ingles returns.
        std::set<std::string> todos;
        // Extended codes reach 34 << 8; past them every text is "unknown error".
        for (int codigo = 0; codigo < (64 << 8); ++codigo) todos.insert(minusculas(sqlite3_errstr(codigo)));
        // Asks for the C locale explicitly, so the texts are English even when the process runs in
        // another language.
        const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t{});
        for (int e = 1; e < 134; ++e) todos.insert(minusculas(::strerror_l(e, c)));
        ::freelocale(c);
        // The messages that name what they are about.
        for (const char* m : {"no such table", "no such column", "no such index", "no such function",
                              "no such collation", "there is already", "already exists", "values were supplied",
                              "has no column named", "because it is a view", "integer overflow", "unsupported file",
                              "malformed database schema", "constraint failed", "cannot store", "syntax error"})
            todos.insert(m);
        return std::vector<std::string>(todos.begin(), todos.end());
    }();
    return textos;
}

void montar(const fs::path& origen, const fs::path& destino, unsigned long opciones) {
    if (::mount(origen.c_str(), destino.c_str(), nullptr, opciones, nullptr) != 0)
        throw std::runtime_error("mount " + destino.string() + ": " + std::strerror(errno));
}

}  // namespace

std::string texto_en_ingles(std::string_view texto) {
    // Both sides are in lower case, so "UNIQUE constraint failed: t.a" gives "constraint failed".
    // With several matches the alphabetically first wins, not the leftmost.
    const std::string buscado = minusculas(texto);
    for (const std::string& ingles : textos_ingleses())
        if (buscado.find(ingles) != std::string::npos) return ingles;
    return {};
}

SoloLectura::SoloLectura(const fs::path& ruta, const fs::path& escribible)
    : ruta_(fs::absolute(ruta)), escribible_(escribible.empty() ? fs::path() : fs::absolute(escribible)) {
    // The order matters. A path must be a mount point before its flags can be changed, hence the
    // bind over itself. The writable part is bound while its surroundings can still be written,
    // because a bind copies the flags of the mount it comes from. The remount then turns only the
    // outer mount read-only.
    montar(ruta_, ruta_, MS_BIND);
    if (!escribible_.empty()) montar(escribible_, escribible_, MS_BIND);
    montar({}, ruta_, MS_REMOUNT | MS_BIND | MS_RDONLY);
    fs::current_path(fs::current_path());
}

SoloLectura::~SoloLectura() {
    // The inner mount goes first, since it sits on the outer one. MNT_DETACH unmounts even while
    // files are open or the working directory is inside, where a plain unmount fails with EBUSY.
    if (!escribible_.empty()) ::umount2(escribible_.c_str(), MNT_DETACH);
    ::umount2(ruta_.c_str(), MNT_DETACH);
    // Enters the directory again by its path, to leave the detached mount; the error code keeps a
    // failure from throwing out of the destructor.
    std::error_code ec;
    fs::current_path(fs::current_path(ec), ec);
}

DiscoPequeno::DiscoPequeno(const fs::path& carpeta, const char* tamanio) : carpeta_(fs::absolute(carpeta)) {
    fs::create_directories(carpeta_);
    // With the default this is "size=1m"; writes beyond that fail with ENOSPC.
    const std::string opciones = std::string("size=") + tamanio;
    if (::mount("tmpfs", carpeta_.c_str(), "tmpfs", 0, opciones.c_str()) != 0)
        throw std::runtime_error("mount tmpfs: " + std::string(std::strerror(errno)));
}

DiscoPequeno::~DiscoPequeno() { ::umount2(carpeta_.c_str(), MNT_DETACH); }

// The fork happens in the initialiser, so both processes run this body: the child gets 0 and ends
// inside it, the parent keeps the child's pid. Only the low eight bits of the result reach the
// wait status, so 256 would read as 0.
OtroProceso::OtroProceso(const std::function<int()>& hacer) : pid_(::fork()) {
    if (pid_ < 0) throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
    // No exit handler of the test's runs in the child.
    if (pid_ == 0) ::_exit(hacer());
}

OtroProceso::~OtroProceso() {
    // After esperar has collected the child pid_ is -1, and kill(-1, SIGKILL) would reach every
    // process this one may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

std::optional<int> OtroProceso::esperar(std::chrono::milliseconds limite) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    for (;;) {
        int estado = 0;
        // WNOHANG makes waitpid return 0 while the child runs. Looking before the deadline check
        // means even a zero limit looks once. An exit with 3 returns 768, to be read with
        // WEXITSTATUS.
        if (pid_ > 0 && ::waitpid(pid_, &estado, WNOHANG) == pid_) {
            pid_ = -1;
            return estado;
        }
        if (std::chrono::steady_clock::now() >= fin) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

AzarFijo::AzarFijo(std::vector<std::string> nombres) : nombres_(std::move(nombres)) {
    // Two names are given as 0, 1, 1, 1 and so on. The list needs at least one name, or at()
    // throws. The lambda holds this, so the object must stay where it is while installed.
    store::fijar_azar_temporal([this] { return nombres_.at(std::min(i_++, nombres_.size() - 1)); });
}

// Takes the lambda out before the names it reads are destroyed.
AzarFijo::~AzarFijo() { store::fijar_azar_temporal({}); }

Sincronizar::Sincronizar(std::function<int(int)> sincronizar) { store::fijar_sincronizar(std::move(sincronizar)); }

Sincronizar::~Sincronizar() { store::fijar_sincronizar({}); }

ServidorMudo::ServidorMudo() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // The port stays zero, so the system picks a free one and getsockname reads it back; tests
    // running at once do not collide.
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof direccion;
    // The system completes the connections it queues; nobody reads what comes.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&direccion), largo) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0)
        throw std::runtime_error("listening socket: " + std::string(std::strerror(errno)));
    puerto_ = ntohs(direccion.sin_port);
}

ServidorMudo::~ServidorMudo() { ::close(fd_); }

// The thread starts last: the base has already opened fd_, and fin_ is declared before hilo_, so
// both are ready when the loop reads them. Keep that order.
ServidorSinCifrado::ServidorSinCifrado()
    : hilo_([this] {
          while (!fin_) {
              pollfd llamada{fd_, POLLIN, 0};
              // The 20 ms limit lets the loop look at fin_ again when no client comes.
              if (::poll(&llamada, 1, 20) <= 0) continue;
              const int cliente = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
              if (cliente < 0) continue;
              // The request: its length and the code 80877103, eight bytes.
              char peticion[8];
              // MSG_WAITALL gathers the eight bytes even if they arrive in pieces; MSG_NOSIGNAL
              // avoids a SIGPIPE, which would end the tests, if the client has gone.
              if (::recv(cliente, peticion, sizeof peticion, MSG_WAITALL) == sizeof peticion)
                  (void)::send(cliente, "N", 1, MSG_NOSIGNAL);
              ::close(cliente);
          }
      }) {}

ServidorSinCifrado::~ServidorSinCifrado() {
    // The thread must end here, before the base's destructor closes the socket it polls.
    fin_ = true;
    hilo_.join();
}

void llenar_disco(const fs::path& carpeta) {
    const fs::path relleno = carpeta / "relleno";
    const int fd = ::open(relleno.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const std::string kilo(1024, 'r');
    // A write that only partly fits returns a smaller positive count, so the loop goes on until
    // not one more byte goes in.
    while (::write(fd, kilo.data(), kilo.size()) > 0) {
    }
    ::close(fd);
}

BloqueoAjeno::BloqueoAjeno() {
    if (sqlite3_open("stockdb.db", &db_) != SQLITE_OK ||
        sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before closing; sqlite3_open
        // normally leaves a handle to close even when it fails.
        const std::string mensaje = sqlite3_errmsg(db_);
        sqlite3_close_v2(db_);
        throw std::runtime_error("BEGIN EXCLUSIVE: " + mensaje);
    }
}

// Closing rolls back the open transaction, which releases the lock.
BloqueoAjeno::~BloqueoAjeno() { sqlite3_close_v2(db_); }

void bucle_de_enlaces(const fs::path& ruta) {
    const fs::path otra = ruta.string() + ".bucle";
    // Targets are bare names, resolved in the links' own folder: "a/x" points at "x.bucle" and
    // "a/x.bucle" at "x". Following either fails with ELOOP.
    fs::create_symlink(otra.filename(), ruta);
    fs::create_symlink(ruta.filename(), otra);
}

}  // namespace test_support
