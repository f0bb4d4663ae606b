-- wrk script: GETs of the location route over the addresses in the file ADDRESSES, one after another;
-- PACE_MS, when set, is how long each connection waits after an answer before its next request.
-- Prints one line: requests a second, p50 and p99 latency in microseconds, failed requests.
local requests = {}
local next_request = 1

function init(args)
    for address in io.lines(os.getenv("ADDRESSES")) do
        requests[#requests + 1] = wrk.format("GET", "/service/getIpInfo.php?ip=" .. address)
    end
    -- Each thread starts at its own place in the list.
    next_request = math.random(#requests)
end

function request()
    local bytes = requests[next_request]
    next_request = next_request % #requests + 1
    return bytes
end

local pace = tonumber(os.getenv("PACE_MS") or "")
if pace then
    function delay()
        return pace
    end
end

function done(summary, latency, requests)
    local errors = summary.errors
    local failed = errors.connect + errors.read + errors.write + errors.status + errors.timeout
    io.write(string.format("RESULT %.0f %d %d %d\n", summary.requests / (summary.duration / 1e6),
        latency:percentile(50), latency:percentile(99), failed))
end
