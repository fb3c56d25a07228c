// The two bases of option handling: option sources and option targets.
#include "ludoption.h"

CLudOptionTarget::~CLudOptionTarget() = default;

CLudOptionSource::~CLudOptionSource() = default;

void CLudOptionSource::OnExchange(CLudOptionTarget& /*oTarget*/)
{
}
