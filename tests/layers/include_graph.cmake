# The include graph of the fixture: gw_high links gw_low, never the other way.
set("owners_low" "gw_low")
set("allowed_low" "low")
set("owners_high" "gw_high")
set("allowed_high" "high;low")
set(folders "low;high")
