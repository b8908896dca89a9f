function limits = reach(tau)
%REACH  The measurement time from which each lag of tau holds data:
%   a lag is reached once elapsed * (1 + 1e-6) >= limits (kv.measure.reached
%   says why). Worked out once a measurement, for its readouts.
tau = tau(:);
delta = [tau(1); diff(tau)];
limits = tau + 2 * delta;
