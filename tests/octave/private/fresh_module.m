function fresh_module()
  % Unloads the module (its exit handler runs) and starts the fake afresh, so
  % the next call loads a module with its initial state.
  clear korvane
  fakectl('reset');
end
