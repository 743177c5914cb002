#include "VHttp.h"

namespace VEK {

VHttp::VHttp(QObject* parent) : QObject(parent) {}

}  // namespace VEK
