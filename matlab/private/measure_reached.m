function reached = measure_reached(tau, elapsed)
%MEASURE_REACHED  The lags a measurement of elapsed seconds has reached.
%   A lag tau of a stage whose channels are delta apart is the sum over
%   floor(elapsed/delta) - tau/delta pairs of complete bins: it holds data
%   once elapsed >= tau + delta. delta is the step from the lag before
%   (the first lag's own value for the first). The library reports elapsed
%   as a float, hence the small allowance.
delta = [tau(1); diff(tau(:))];
reached = elapsed * (1 + 1e-6) >= tau(:) + delta;
