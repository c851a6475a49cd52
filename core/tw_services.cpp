/*
 * Creates, registers and destroys the process's shared services. The constructor provides the
 * constants; start() then builds the other four, each reachable through the Store by its member
 * name and through an accessor here. Those four accessors share one check and throw while their
 * object is missing, and the destructor ends each service through one helper.
 */
#include "core/tw_services.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_utils.h"
#include "core/fb_worker.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"

using namespace Qt::StringLiterals;

namespace {

const QString const_member = u"Const"_s;
const QString conf_member = u"conf"_s;
const QString fb_member = u"fb"_s;
const QString sigman_member = u"sigman"_s;
const QString commands_member = u"commands"_s;

// The Store member is cleared before the object goes, so that nothing reaches a
// service that is being destroyed.
template <class T> void end_service(std::unique_ptr<T> &service, const QString &member)
{
    if (!service)
        return;
    Store store;
    // Cleared only while the member still names this object; another service registered there
    // since stays in place.
    if (store.service<T>(member) == service.get())
        store.set(member, Value());
    service.reset();
}

template <class T> T &started_service(const std::unique_ptr<T> &service)
{
    if (!service)
        throw TracedError(u"The process's services are not started"_s);
    return *service;
}

} // namespace

Services::Services() : m_constants(std::make_unique<Const>())
{
    Store().set_service(const_member, m_constants.get());
}

Services::~Services()
{
    end_service(m_commands, commands_member);
    end_service(m_sigman, sigman_member);
    end_service(m_fb, fb_member);
    end_service(m_conf, conf_member);
    end_service(m_constants, const_member);
}

void Services::start(const QString &confdir, const QString &userdatadir)
{
    if (started())
        throw TracedError(u"The process's services are already started"_s);
    // Each service is registered before the next one is made, so a later constructor can look the
    // earlier ones up in the Store.
    Store store;
    m_conf = std::make_unique<Config>(*m_constants, confdir, userdatadir);
    store.set_service(conf_member, m_conf.get());
    m_fb = std::make_unique<FB>();
    store.set_service(fb_member, m_fb.get());
    m_sigman = std::make_unique<SigMan>();
    store.set_service(sigman_member, m_sigman.get());
    // Takes the bus pointer, so m_sigman has to be filled first.
    m_commands = std::make_unique<ExternalCommands>(m_sigman.get());
    store.set_service(commands_member, m_commands.get());
}

Config &Services::conf() const
{
    return started_service(m_conf);
}

FB &Services::fb() const
{
    return started_service(m_fb);
}

SigMan &Services::sigman() const
{
    return started_service(m_sigman);
}

ExternalCommands &Services::commands() const
{
    return started_service(m_commands);
}
