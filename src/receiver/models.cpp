/*
 * Turns Hamlib's model descriptions into Model values, either the whole list or one by number.
 * Each lookup first loads the backends it needs, since Hamlib finds only models whose backend is
 * loaded, and copies the texts while the lock is held. The lock is not recursive, so a thread that
 * already has it must call neither function.
 */
#include "models.h"

#include "hamlibglobal.h"
#include "settings.h"

#include <algorithm>
#include <hamlib/rig.h>

namespace receiver {

namespace {

Port portOf(enum rig_port_e type)
{
    switch (type) {
    case RIG_PORT_NETWORK:
    case RIG_PORT_UDP_NETWORK:
        return Port::Network;
    case RIG_PORT_NONE:
    case RIG_PORT_RPC:
        return Port::None;
    // Port types not named above count as serial too, so Receiver will ask for a device path.
    default:
        return Port::Serial;
    }
}

Model describe(const struct rig_caps* caps)
{
    return {int(caps->rig_model), QString::fromUtf8(caps->mfg_name), QString::fromUtf8(caps->model_name),
            QString::fromUtf8(rig_strstatus(caps->status)), portOf(caps->port_type)};
}

int collect(const struct rig_caps* caps, rig_ptr_t data)
{
    static_cast<std::vector<Model>*>(data)->push_back(describe(caps));
    return 1; // go on
}

} // namespace

QString Model::title() const
{
    return maker + QLatin1Char(' ') + name + QStringLiteral(" (") + QString::number(id) + QLatin1Char(')');
}

std::vector<Model> models()
{
    std::vector<Model> list;
    {
        auto lock = lockHamlib();
        rig_load_all_backends();
        rig_list_foreach(collect, &list);
    }
    std::sort(list.begin(), list.end(), [](const Model& a, const Model& b) {
        if ((a.id == kNetRigctl) != (b.id == kNetRigctl))
            return a.id == kNetRigctl;
        // Makers and names compare without case; the id settles ties, so the order does not depend
        // on how Hamlib lists them.
        if (const int c = a.maker.compare(b.maker, Qt::CaseInsensitive))
            return c < 0;
        if (const int c = a.name.compare(b.name, Qt::CaseInsensitive))
            return c < 0;
        return a.id < b.id;
    });
    return list;
}

std::optional<Model> model(int id)
{
    auto lock = lockHamlib();
    rig_check_backend(rig_model_t(id));
    const struct rig_caps* caps = rig_get_caps(rig_model_t(id));
    if (!caps)
        return std::nullopt;
    return describe(caps);
}

} // namespace receiver
