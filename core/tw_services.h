#pragma once

// The owner of the process's services. A process (the application, each command
// tool, each converter run) and each test that needs them makes one Services and
// keeps it for as long as the services are used; no other code makes or deletes
// the registered ones (a test may still make a Config or a bus of its own that is
// registered nowhere). It makes them in one fixed order and registers each as its
// Store member:
//     Const   "Const"     at construction, as early as the start-up needs it
//     Config  "conf"      in start(), once the options give the two directories
//     FB      "fb"        in start()
//     SigMan  "sigman"    in start()
//     ExternalCommands "commands"  in start()
// and ends them in reverse order, clearing each Store member before its object
// goes. In the application it is destroyed before the application object.

#include <QString>

#include <memory>

class Config;
class Const;
class ExternalCommands;
class FB;
class SigMan;

class Services {
public:
    Services();
    ~Services();
    Services(const Services &) = delete;
    Services &operator=(const Services &) = delete;

    // Makes the configuration object of the two directories, then the utilities,
    // the bus and the command runner. Once per Services: a second call is a
    // programming error (TracedError), never a silent reuse of the first set.
    void start(const QString &confdir, const QString &userdatadir);
    bool started() const { return static_cast<bool>(m_conf); }

    Const &constants() const { return *m_constants; }
    // The services made by start(); TracedError before it.
    Config &conf() const;
    FB &fb() const;
    SigMan &sigman() const;
    ExternalCommands &commands() const;

private:
    std::unique_ptr<Const> m_constants;
    std::unique_ptr<Config> m_conf;
    std::unique_ptr<FB> m_fb;
    std::unique_ptr<SigMan> m_sigman;
    std::unique_ptr<ExternalCommands> m_commands;
};
