#pragma once

// Hamlib's receiver models as the settings window lists them.

#include <QString>
#include <optional>
#include <vector>

namespace receiver {

// How a model is reached: over the network (host:port), on a serial or USB port (device and speed), or
// not at all (Hamlib's dummy).
enum class Port { None, Network, Serial };

struct Model {
    int id = 0;
    QString maker;
    QString name;
    QString status; // Hamlib's own word on how well the model is supported ("Stable", "Beta", ...)
    Port port = Port::None;

    QString title() const; // "Hamlib NET rigctl (2)"
};

// Every model Hamlib knows, NET rigctl first, then by maker and name.
std::vector<Model> models();

// One model's description; nullopt when Hamlib does not know it.
std::optional<Model> model(int id);

} // namespace receiver
